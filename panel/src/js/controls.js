// Control kinds: sprite knob, slide and pill toggles, the two momentary
// buttons, the mute box, segmented selectors and the drop-down menu.

const KNOB_TRAVEL = 300; // faceplate pixels for the full range
const KNOB_TRAVEL_FINE = 1200; // with Shift
const WHEEL_STEP = 0.02;
const WHEEL_STEP_FINE = 0.005;
const KNOB_FRAMES = 100;

// Capture on the innermost clickable part, so a finger that slides off still
// lands its click on that part instead of on the container.
const CAPTURE_PARTS = '.rate-opt, .var-opt, button, .menu-item';

function capturePointer(ctl, e) {
  const inner = e.target instanceof Element ? e.target.closest(CAPTURE_PARTS) : null;
  const el = inner && ctl.contains(inner) ? inner : ctl;
  if (!el.hasPointerCapture(e.pointerId)) {
    try {
      el.setPointerCapture(e.pointerId);
    } catch (_) {
      // The pointer may already be gone (released before this handler ran).
    }
  }
}

function on(p) {
  return p.value >= 0.5;
}

// ---- sprite knob ----------------------------------------------------------

const knobDrags = new Map(); // pointer id -> { p, y0, n0 }

function knobText(p) {
  const f = p.el.dataset.format;
  if (f === 'opt') {
    const o = p.options && p.options[Math.round(p.value)];
    return o === undefined ? '' : o;
  }
  if (f === 'x' && syncOn()) return SYNC[snapIndex(p.value)].label;
  return formatValue(f, p.value);
}

function renderKnob(p) {
  const k = Math.round(normOf(p) * (KNOB_FRAMES - 1));
  p.el.style.backgroundPosition = `0 ${(k / (KNOB_FRAMES - 1)) * 100}%`;
  setBoundText(p, knobText(p));
}

function setupKnob(el) {
  const p = register(el, 'knob', renderKnob);
  const snaps = () => el.dataset.format === 'x' && syncOn();

  el.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    capturePointer(el, e);
    knobDrags.set(e.pointerId, { p, y0: e.clientY, n0: normOf(p) });
    el.classList.add('drag');
  });
  el.addEventListener('pointermove', (e) => {
    const d = knobDrags.get(e.pointerId);
    if (!d || d.p !== p) return;
    const travel = (d.y0 - e.clientY) / uiScale;
    let v = valOf(p, d.n0 + travel / (e.shiftKey ? KNOB_TRAVEL_FINE : KNOB_TRAVEL));
    if (snaps()) v = SYNC[snapIndex(v)].ratio;
    userSet(p, v);
  });
  const end = (e) => {
    const d = knobDrags.get(e.pointerId);
    if (!d || d.p !== p) return;
    knobDrags.delete(e.pointerId);
    let still = false;
    knobDrags.forEach((o) => { if (o.p === p) still = true; });
    if (!still) el.classList.remove('drag');
  };
  el.addEventListener('pointerup', end);
  el.addEventListener('pointercancel', end);
  el.addEventListener('dblclick', () => userSet(p, p.def));
  el.addEventListener('wheel', (e) => {
    e.preventDefault();
    // Some engines turn Shift+wheel into a horizontal scroll; treat it as the same notch.
    const delta = e.deltaY || (e.shiftKey ? e.deltaX : 0);
    if (!delta) return;
    const stepN = e.shiftKey ? WHEEL_STEP_FINE : WHEEL_STEP;
    userSet(p, valOf(p, normOf(p) - Math.sign(delta) * stepN));
  }, { passive: false });
  return p;
}

// ---- slide and pill toggles -----------------------------------------------

function renderState(p, engaged) {
  for (const b of p.bound) {
    b.classList.toggle('on', engaged);
    b.textContent = b.dataset.text || (engaged ? 'ON' : 'OFF');
  }
}

function renderToggle(p) {
  const engaged = on(p);
  p.el.classList.toggle('on', engaged);
  renderState(p, engaged);
  if (p.path === PATH.Sync_Stretch) rerender(PATH.Stretch);
  else if (p.path === PATH.Latch) callHook('__stopLatchHook');
  else if (p.path === PATH.Stretch_Latch) callHook('__stretchLatchHook');
}

function setupToggle(el) {
  const p = register(el, 'toggle', renderToggle);
  el.addEventListener('click', () => userSet(p, on(p) ? 0 : 1));
  return p;
}

// ---- momentary buttons ----------------------------------------------------

// Both buttons are momentary on the wire: 1 at the first press, 0 when the
// last holder lets go. The visual latches only mirror what the DSP latches.
function setupMomentary(el, renderFn, onPress) {
  const holders = new Set();
  const p = register(el, 'momentary', renderFn);
  el.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    capturePointer(el, e);
    holders.add(e.pointerId);
    onPress(holders);
    userSet(p, 1);
    p.render(p);
  });
  const release = (e) => {
    if (!holders.has(e.pointerId)) return;
    holders.delete(e.pointerId);
    if (holders.size === 0) userSet(p, 0);
    p.render(p);
  };
  el.addEventListener('pointerup', release);
  el.addEventListener('pointercancel', release);
  return p;
}

const stretchBtn = { lit: false, p: null };

function renderStretchButton(p) {
  const engaged = on(p) || stretchBtn.lit;
  p.el.classList.toggle('on', engaged);
  renderState(p, engaged);
  grinFollow(engaged);
}

function setupStretchButton(el) {
  stretchBtn.p = setupMomentary(el, renderStretchButton, (holders) => {
    // Only the first of several fingers counts as a press of the latch.
    if (holders.size === 1 && valueOf(PATH.Stretch_Latch, 0) >= 0.5) stretchBtn.lit = !stretchBtn.lit;
  });
  window.__stretchLatchHook = () => {
    if (valueOf(PATH.Stretch_Latch, 0) < 0.5 && stretchBtn.lit) {
      stretchBtn.lit = false;
      stretchBtn.p.render(stretchBtn.p);
    }
  };
}

const stopBtn = { lit: false, p: null };

function renderStopButton(p) {
  const engaged = on(p) || stopBtn.lit;
  p.el.classList.toggle('down', engaged);
  showFace('stop', engaged);
}

function setupStopButton(el) {
  stopBtn.p = setupMomentary(el, renderStopButton, () => {
    // Every press flips the latch, however many fingers are down.
    if (valueOf(PATH.Latch, 0) >= 0.5) stopBtn.lit = !stopBtn.lit;
  });
  window.__stopLatchHook = () => {
    if (valueOf(PATH.Latch, 0) < 0.5) {
      stopBtn.lit = false;
      stopBtn.p.render(stopBtn.p);
    }
  };
}

// ---- mute box -------------------------------------------------------------

function renderMute(p) {
  const muted = on(p);
  p.el.classList.toggle('on', muted);
  $('.mute-big', p.el).textContent = muted ? 'MUTED' : 'LIVE';
  $('.mute-sub', p.el).textContent = muted ? 'OUTPUT OFF' : 'OUTPUT ON';
  showFace('mute', muted);
}

function setupMute(el) {
  const p = register(el, 'toggle', renderMute);
  el.addEventListener('click', () => userSet(p, on(p) ? 0 : 1));
  return p;
}

// ---- segmented selector ---------------------------------------------------

function renderSeg(p) {
  const cur = Math.round(p.value);
  $$('button', p.el).forEach((b, i) => b.classList.toggle('on', i === cur));
  if (p.path === PATH.Amiga_Clock || p.path === PATH.Amiga_Model) callHook('__amigaLabels');
}

function setupSeg(el) {
  el.replaceChildren(...el.dataset.options.split(',').map((text, i) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text.trim();
    b.dataset.index = String(i);
    return b;
  }));
  const p = register(el, 'menu', renderSeg);
  el.addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (b && el.contains(b)) userSet(p, Number(b.dataset.index));
  });
  return p;
}

// ---- drop-down menu -------------------------------------------------------

const MENU_STYLE = `
.menu-btn {
  display: flex; align-items: center; justify-content: space-between;
  width: 100%; height: 49px; padding: 0 14px;
  background: #2a0c0c; border: 1px solid #000; color: var(--acc);
  font-size: 26px; letter-spacing: 1px; text-align: left; line-height: 1;
  box-shadow: inset 0 2px 6px rgba(0,0,0,.8); cursor: pointer;
}
.menu-val { white-space: nowrap; overflow: hidden; }
.menu-list {
  display: none; position: absolute; left: 0; top: 100%; width: 100%; z-index: 30;
  background: #0e0a08; border: 1px solid var(--acc);
}
.menu.open .menu-list { display: block; }
.menu-item {
  padding: 8px 14px 6px; font-size: 26px; line-height: 1; color: #c9bfa8;
  white-space: nowrap; cursor: pointer;
}
.menu-item:hover { background: rgba(255,255,255,.08); }
.menu-item.sel { color: var(--acc); background: rgba(255,255,255,.12); }
`;

function closeMenus() {
  $$('.menu.open').forEach((m) => m.classList.remove('open'));
}

function renderMenu(p) {
  const cur = Math.round(p.value);
  const text = p.options[cur];
  $('.menu-val', p.el).textContent = text === undefined ? '' : text;
  $$('.menu-item', p.el).forEach((it, i) => it.classList.toggle('sel', i === cur));
  if (p.path === PATH.Tape_Machine) rerender(PATH.Tape_Variant);
}

function setupMenu(el, afterChoice) {
  if (!$('#menu-style')) {
    const st = document.createElement('style');
    st.id = 'menu-style';
    st.textContent = MENU_STYLE;
    document.head.appendChild(st);
  }
  const btn = document.createElement('button');
  btn.type = 'button';
  btn.className = 'menu-btn';
  btn.innerHTML = '<span class="menu-val"></span><span class="menu-mark">\u25BE</span>';
  const list = document.createElement('div');
  list.className = 'menu-list';
  el.dataset.options.split(',').forEach((text, i) => {
    const it = document.createElement('div');
    it.className = 'menu-item';
    it.textContent = text.trim();
    it.dataset.index = String(i);
    list.appendChild(it);
  });
  el.replaceChildren(btn, list);
  const p = register(el, 'menu', renderMenu);

  btn.addEventListener('click', (e) => {
    e.stopPropagation();
    const wasOpen = el.classList.contains('open');
    closeMenus();
    if (!wasOpen) el.classList.add('open');
  });
  list.addEventListener('click', (e) => {
    const it = e.target.closest('.menu-item');
    if (!it) return;
    e.stopPropagation();
    const i = Number(it.dataset.index);
    userSet(p, i);
    closeMenus();
    if (afterChoice) afterChoice(i);
  });
  return p;
}
