// Decorations: loading splash, Mabel's faces, the heart meter, the buddy
// cat and the about terminal. None of it talks to the host except the two
// Amiga selectors that live inside the terminal.

const SPLASH_MS = 4000;
const SPLASH_FADE_MS = 700;
const SMILE_MS = 22000;
const GRIN_MS = 14000;
const TYPE_MS = 28;
const LINE = '> Mabel v2 the hollowmere loop reviver is here to bring your dull breaks back to life.';

// ---- faces --------------------------------------------------------------------

function showFace(name, visible) {
  const f = document.getElementById('face-' + name);
  if (f) f.classList.toggle('on', !!visible);
}

function faceShown(name) {
  const f = document.getElementById('face-' + name);
  return !!f && f.classList.contains('on');
}

const grin = { was: false, timer: 0 };

// Follows the stretch button: on while engaged, then lingers GRIN_MS after
// the change to disengaged.
function grinFollow(engaged) {
  if (engaged) {
    clearTimeout(grin.timer);
    grin.timer = 0;
    showFace('grin', true);
  } else if (grin.was) {
    clearTimeout(grin.timer);
    grin.timer = setTimeout(() => { grin.timer = 0; showFace('grin', false); }, GRIN_MS);
  }
  grin.was = engaged;
}

let smileTimer = 0;

function smile() {
  clearTimeout(smileTimer);
  showFace('smile', true);
  smileTimer = setTimeout(() => { smileTimer = 0; showFace('smile', false); }, SMILE_MS);
}

// ---- loading splash -----------------------------------------------------------

const splash = { timer: 0 };

function startSplash() {
  const el = $('#loading');
  if (!el) return;
  splash.timer = setTimeout(() => {
    splash.timer = 0;
    el.classList.add('hide');
    setTimeout(() => el.remove(), SPLASH_FADE_MS);
  }, SPLASH_MS);
}

function setSplash(flag) {
  if (flag !== false) return;
  clearTimeout(splash.timer);
  splash.timer = 0;
  const el = $('#loading');
  if (el) el.classList.add('off');
}

// ---- heart meter --------------------------------------------------------------

const HEART_SHAPE = 'M1 0h2v1h1V0h2v1h1v2H6v1H5v1H4v1H3V5H2V4H1V3H0V1h1z';
// Fill colour and its edge (the colour mixed 35 % with black), left to right.
const HEART_COLOURS = [
  ['#3fd650', '#298b34'],
  ['#3fd650', '#298b34'],
  ['#ffd23f', '#a68929'],
  ['#ff8a3f', '#a65a29'],
  ['#ff3f3f', '#a62929'],
];

const meter = { hearts: [], hostLevel: null, frame: 0 };

function buildHearts() {
  const box = $('#hearts');
  const NS = 'http://www.w3.org/2000/svg';
  meter.hearts = HEART_COLOURS.map(([c, edge]) => {
    const svg = document.createElementNS(NS, 'svg');
    svg.setAttribute('class', 'heart');
    svg.setAttribute('viewBox', '0 0 7 6');
    svg.setAttribute('width', '42');
    svg.setAttribute('height', '36');
    svg.style.setProperty('--c', c);
    svg.style.setProperty('--c-edge', edge);
    const path = document.createElementNS(NS, 'path');
    path.setAttribute('d', HEART_SHAPE);
    svg.appendChild(path);
    box.appendChild(svg);
    return svg;
  });
}

function drawHearts(v) {
  const n = valueOf(PATH.Mute, 0) >= 0.5 ? 0 : Math.ceil(clamp(v, 0, 1) * 5);
  meter.hearts.forEach((h, i) => h.classList.toggle('lit', i < n));
}

// Until the host sends its first level the meter breathes on its own.
function pulse(ts) {
  meter.frame = 0;
  if (meter.hostLevel !== null || pageHidden()) return;
  const t = ts / 1000;
  drawHearts(0.45 + 0.28 * Math.sin(2.1 * t) + 0.18 * Math.sin(5.3 * t + 1.1)
    + 0.08 * Math.sin(17.7 * t) + (Math.random() - 0.5) * 0.06);
  meter.frame = requestAnimationFrame(pulse);
}

function startPulse() {
  if (!meter.frame && meter.hostLevel === null) meter.frame = requestAnimationFrame(pulse);
}

function setLevel(v) {
  const x = Number(v);
  meter.hostLevel = clamp(Number.isNaN(x) ? 0 : x, 0, 1);
  drawHearts(meter.hostLevel);
}

// ---- buddy cat ----------------------------------------------------------------

const BUDDY = {
  FRAMES: 9,
  SCALE: 1.125,
  FLOOR_TOP: 1262,
  X_MIN: 2415,
  X_MAX: 2692 - 168 * 1.125 - (168 * (1 - 1.125)) / 2, // 2513.5: feet stay inside the bay
  IDLE_FPS: 6,
  WALK_FPS: 8,
  SPEED: 36,
};
const SHEET_FACING = { idle: -1, idle2: 1, walk: -1 };

const cat = {
  el: null,
  x: 2513,
  dir: -1,
  state: 'idle',
  frame: 0,
  fps: BUDDY.IDLE_FPS,
  speed: BUDDY.SPEED,
  acc: 0,
  end: 0,
  prevT: 0,
  auto: true,
  sheet: 'idle',
  lastIdle: Math.random() < 0.5 ? 'idle' : 'idle2',
  timer: 0,
  drawn: { left: '', transform: '' },
};

function catSheet(name) {
  cat.sheet = name;
  cat.el.classList.toggle('idle2', name === 'idle2');
  cat.el.classList.toggle('walk', name === 'walk');
}

function catFrame(k) {
  cat.frame = Math.trunc(k);
  const f = ((cat.frame % BUDDY.FRAMES) + BUDDY.FRAMES) % BUDDY.FRAMES;
  cat.el.style.backgroundPosition = `${(f / (BUDDY.FRAMES - 1)) * 100}% 0`;
}

// Writes only what changed, so an unchanged cat costs the page no redraw.
function catDraw() {
  const mirror = cat.dir !== SHEET_FACING[cat.sheet];
  const left = cat.x + 'px';
  const transform = `scale(${mirror ? -BUDDY.SCALE : BUDDY.SCALE}, ${BUDDY.SCALE})`;
  if (left !== cat.drawn.left) cat.el.style.left = cat.drawn.left = left;
  if (transform !== cat.drawn.transform) cat.el.style.transform = cat.drawn.transform = transform;
}

function catWalk(t, endless) {
  catSheet('walk');
  cat.state = 'walk';
  cat.fps = BUDDY.WALK_FPS;
  cat.acc = 0;
  catFrame(0);
  cat.end = endless ? Infinity : t + 1000 + Math.random() * 3000;
}

function catIdle(t, endless) {
  // The two standing loops alternate strictly.
  const sheet = cat.lastIdle === 'idle' ? 'idle2' : 'idle';
  cat.lastIdle = sheet;
  catSheet(sheet);
  cat.state = 'idle';
  cat.fps = BUDDY.IDLE_FPS;
  cat.acc = 0;
  catFrame(0);
  cat.end = endless ? Infinity : t + 4000 + Math.random() * 6000;
  cat.dir = Math.random() < 0.75 ? -1 : 1;
}

// The cat wakes only when something it shows changes: its next sprite frame, its next screen
// pixel while walking, or the end of what it is doing.
function catNextChangeMs(t) {
  let wait = cat.fps > 0 ? (1 / cat.fps - cat.acc) * 1000 : Infinity;
  if (cat.state === 'walk' && cat.speed > 0) {
    const q = 1 / (uiScale * (window.devicePixelRatio || 1)); // faceplate px per screen pixel
    const next = cat.dir < 0
      ? Math.max(BUDDY.X_MIN, (Math.ceil(cat.x / q - 1e-6) - 1) * q)
      : Math.min(BUDDY.X_MAX, (Math.floor(cat.x / q + 1e-6) + 1) * q);
    wait = Math.min(wait, (Math.abs(next - cat.x) / cat.speed) * 1000);
  }
  if (cat.auto && cat.end !== Infinity) wait = Math.min(wait, cat.end - t + 1);
  return clamp(Math.ceil(wait), 1, 1000);
}

function catSchedule(t) {
  clearTimeout(cat.timer);
  cat.timer = pageHidden() ? 0 : setTimeout(catStep, catNextChangeMs(t));
}

function catStep() {
  const t = performance.now();
  const dt = clamp((t - cat.prevT) / 1000, 0, 1);
  cat.prevT = t;
  cat.acc += dt;
  if (cat.fps > 0 && cat.acc >= 1 / cat.fps) {
    cat.acc -= 1 / cat.fps;
    catFrame(cat.frame + 1);
  }
  if (cat.state === 'walk') {
    cat.x += cat.dir * cat.speed * dt;
    if (cat.x <= BUDDY.X_MIN) {
      cat.x = BUDDY.X_MIN;
      cat.dir = 1;
    } else if (cat.x >= BUDDY.X_MAX) {
      cat.x = BUDDY.X_MAX;
      cat.dir = -1;
    }
    if (cat.auto && t > cat.end) catIdle(t);
  } else if (cat.auto && t > cat.end) {
    if (Math.random() < 0.5) cat.dir = -cat.dir;
    if (cat.x <= BUDDY.X_MIN + 10) cat.dir = 1;
    if (cat.x >= BUDDY.X_MAX - 10) cat.dir = -1;
    catWalk(t);
  }
  catDraw();
  catSchedule(t);
}

// After a handle changed the cat: draw it now and wake on its next change.
function catChanged() {
  catDraw();
  catSchedule(performance.now());
}

function startBuddy() {
  cat.el = $('#buddy');
  cat.el.style.top = BUDDY.FLOOR_TOP + 'px';
  cat.prevT = performance.now();
  catIdle(cat.prevT);
  catChanged();
  window.buddy = {
    walk(direction) {
      cat.auto = false;
      if (direction) cat.dir = direction < 0 ? -1 : 1;
      catWalk(performance.now(), true);
      catChanged();
    },
    idle() {
      cat.auto = false;
      catIdle(performance.now(), true);
      catChanged();
    },
    auto() {
      cat.auto = true;
      cat.end = -Infinity;
      catSchedule(performance.now());
    },
    face(direction) {
      cat.dir = direction < 0 ? -1 : 1;
      catChanged();
    },
    strip(name) {
      if (!Object.prototype.hasOwnProperty.call(SHEET_FACING, name)) return;
      catSheet(name);
      catFrame(0);
      catChanged();
    },
    frame(k) {
      if (Number.isFinite(Number(k))) catFrame(Number(k));
    },
    speed(v) {
      if (Number.isFinite(Number(v))) cat.speed = Number(v);
      catSchedule(performance.now());
    },
    fps(v) {
      if (Number.isFinite(Number(v))) cat.fps = Number(v);
      catSchedule(performance.now());
    },
    state() {
      return cat.state;
    },
  };
}

// ---- about terminal -----------------------------------------------------------

const term = { typer: 0, typed: 0 };

function aboutOpen() {
  return $('#about').classList.contains('open');
}

function typeOn() {
  clearInterval(term.typer);
  term.typer = setInterval(() => {
    term.typed++;
    $('#typed').textContent = LINE.slice(0, term.typed);
    if (term.typed >= LINE.length) {
      clearInterval(term.typer);
      term.typer = 0;
    }
  }, TYPE_MS);
}

function openAbout() {
  $('#about').classList.add('open');
  $('#typed').textContent = '';
  term.typed = 0;
  typeOn();
}

function closeAbout() {
  if (!aboutOpen()) return;
  $('#about').classList.remove('open');
  clearInterval(term.typer);
  term.typer = 0;
  smile();
}

function setBuildInfo(text) {
  $('#build').textContent = text === undefined || text === null || String(text) === '' ? 'v\u2014' : String(text);
}

// ---- hidden window --------------------------------------------------------------

// While the window is hidden or minimised nothing moves: loops stop, CSS animations pause, and
// everything picks up where it was when the window shows again.
function pageHidden() {
  return document.visibilityState === 'hidden';
}

function onVisibility() {
  const hidden = pageHidden();
  document.documentElement.classList.toggle('page-hidden', hidden);
  if (hidden) {
    clearTimeout(cat.timer);
    cat.timer = 0;
    cancelAnimationFrame(meter.frame);
    meter.frame = 0;
    if (term.typer) {
      clearInterval(term.typer);
      term.typer = -1;
    }
    return;
  }
  cat.prevT = performance.now();
  catSchedule(cat.prevT);
  startPulse();
  if (term.typer === -1) typeOn();
}

function setupDecorations() {
  buildHearts();
  startPulse();
  document.addEventListener('visibilitychange', onVisibility);
  startBuddy();
  $('#title-hit').addEventListener('click', openAbout);
  $('#about').addEventListener('click', (e) => {
    // Links and the Amiga selectors do their own thing and leave it open.
    if (e.target instanceof Element && e.target.closest('a, .ctl')) return;
    closeAbout();
  });
  $('#tape-art').addEventListener('click', () => showFace('bun', !faceShown('bun')));
}
