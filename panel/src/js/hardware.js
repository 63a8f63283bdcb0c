// What the panel knows about the emulated hardware: the sampler list with
// its rate switches, the tape machines and their variants, and the musical
// ratios the stretch engine snaps to.

// Each machine's variant labels (in button order; '' stands for a single unnamed variant), default
// variant and unit, in the engine's machine order; the names are the engine's menu entries.
const MACH = [
  { variants: ['15', '30'], def: 1, unit: 'ips' },                             // Studio Master
  { variants: ['15', '7\u00BD'], def: 0, unit: 'ips' },                        // Master Deck
  { variants: ['15', '7\u00BD', '7\u00BD ALT'], def: 0, unit: 'ips' },         // Pro 2-Track
  { variants: ['FLAT', 'BASS'], def: 0, unit: '' },                            // Flat Studio
  { variants: [''], def: 0, unit: '' },                                        // Lean Studio
  { variants: ['BRIGHT', 'MID', 'WARM', 'DARK'], def: 0, unit: '' },           // Broadcast Reel
  { variants: ['DARK', 'BRIGHT'], def: 0, unit: '' },                          // Vintage Reel
  { variants: [''], def: 0, unit: '' },                                        // 1-Inch 8-Track
  { variants: ['HS', 'LS'], def: 0, unit: '' },                                // Half-Inch 8-Track
  { variants: ['7\u00BD', '3\u00BE'], def: 0, unit: 'ips' },                   // Home Reel
  { variants: ['15/16', '1-7/8', '3\u00BE', '7\u00BD'], def: 3, unit: 'ips' }, // Portable Reel
  { variants: [''], def: 0, unit: '' },                                        // Cassette Deck
].map((m, i) => ({ name: CONTROL_TABLE.Tape_Machine.menu[i], ...m }));

// The engine's twelve stretch ratios and the eleven thresholds between them.
const SYNC = [
  [0.25, '1/4'], [1 / 3, '1/4T'], [0.5, '1/2'], [2 / 3, '1/2T'], [0.75, '1/2D'], [1, '1/1'],
  [4 / 3, '1/1T'], [1.5, '1/1D'], [2, '2/1'], [8 / 3, '2/1T'], [3, '3/1'], [4, '4/1'],
].map(([ratio, label]) => ({ ratio, label }));
const SYNC_EDGES = [0.291, 0.417, 0.583, 0.708, 0.875, 1.167, 1.417, 1.75, 2.333, 2.833, 3.5];

function snapIndex(x) {
  let n = 0;
  for (const edge of SYNC_EDGES) if (edge <= x) n++;
  return n;
}

function syncOn() {
  return valueOf(PATH.Sync_Stretch, 0) >= 0.5;
}

const AMIGA_HZ = {
  PAL: [28604, 16574, 8287],
  NTSC: [28867, 16727, 8363],
};
const AMIGA_NOTES = [
  'Paula at full speed (period 124)',
  'a sample played at C-3 in ProTracker (period 214)',
  'a sample played at C-2 in ProTracker (period 428, the classic tracker rate)',
];

// Rate switch families: which device rows carry one and what it offers.
const RATES = [
  {
    path: PATH.S1000_Rate,
    rows: [1],
    options: ['44.1K', '22K'],
    tips: ['44.1 kHz', '22.05 kHz (measured S1000 half rate)'],
  },
  {
    path: PATH.Amiga_Rate,
    rows: [6, 7, 8],
    options: ['28.6K', '16.6K', '8.3K'], // until the Amiga relabelling runs
    tips: ['', '', ''],
  },
];
const AMIGA_ROWS = [6, 7, 8];

function rateFamilyOfRow(row) {
  return RATES.find((f) => f.rows.includes(row)) || null;
}

function withThousands(n) {
  return String(Math.round(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

// ---- device list ------------------------------------------------------------

const deviceList = { p: null, rows: [], names: [] };

function renderDevice(p) {
  const cur = Math.round(p.value);
  deviceList.rows.forEach((r, i) => r.classList.toggle('sel', i === cur));
}

function renderRate(p) {
  const cur = Math.round(p.value);
  $$(`.rate-seg[data-family="${p.path}"]`).forEach((sw) => {
    $$('.rate-opt', sw).forEach((o, k) => o.classList.toggle('on', k === cur));
  });
}

function amigaLabels() {
  const clock = valueOf(PATH.Amiga_Clock, 0) >= 0.5 ? 'NTSC' : 'PAL';
  const model = valueOf(PATH.Amiga_Model, 0) >= 0.5 ? 'A1200' : 'A500';
  const hz = AMIGA_HZ[clock];
  for (const row of AMIGA_ROWS) {
    const r = deviceList.rows[row];
    if (!r) continue;
    $('.dev-name', r).textContent = deviceList.names[row].replace('Amiga', model);
    $$('.rate-opt', r).forEach((o, k) => {
      o.textContent = (hz[k] / 1000).toFixed(1) + 'K';
      o.title = `${withThousands(hz[k])} Hz (${clock}) \u2014 ${AMIGA_NOTES[k]}`;
    });
  }
}

function buildRateSwitch(family, row) {
  const sw = document.createElement('div');
  sw.className = 'rate-seg';
  sw.dataset.family = family.path;
  family.options.forEach((text, k) => {
    const o = document.createElement('span');
    o.className = 'rate-opt';
    o.textContent = text;
    if (family.tips[k]) o.title = family.tips[k];
    o.dataset.index = String(k);
    sw.appendChild(o);
  });
  sw.dataset.row = String(row);
  return sw;
}

function setupDeviceList(el) {
  const names = el.dataset.options.split(',').map((s) => s.trim());
  const specs = (el.dataset.specs || '').split(',').map((s) => s.trim());
  deviceList.names = names;
  deviceList.rows = names.map((name, i) => {
    const row = document.createElement('button');
    row.type = 'button';
    row.className = 'dev-row';
    row.dataset.index = String(i);
    if (AMIGA_ROWS.includes(i)) {
      row.classList.add('amiga');
      if (i === AMIGA_ROWS[0]) row.classList.add('amiga-first');
    }
    const led = document.createElement('i');
    led.className = 'dev-led';
    const label = document.createElement('span');
    label.className = 'dev-name';
    label.textContent = name;
    row.append(led, label);
    const family = rateFamilyOfRow(i);
    if (family) {
      row.appendChild(buildRateSwitch(family, i));
    } else {
      const spec = document.createElement('span');
      spec.className = 'dev-spec';
      spec.textContent = specs[i] || '';
      row.appendChild(spec);
    }
    return row;
  });
  el.replaceChildren(...deviceList.rows);
  window.__amigaLabels = amigaLabels;
  amigaLabels();

  const p = register(el, 'menu', renderDevice);
  deviceList.p = p;
  el.addEventListener('click', (e) => {
    const row = e.target.closest('.dev-row');
    if (row && el.contains(row)) userSet(p, Number(row.dataset.index));
  });
  return p;
}

// Only the first switch of a family is a registered control; the others
// mirror it, so one parameter drives all three Amiga rows.
function setupRateSwitches() {
  for (const family of RATES) {
    const switches = $$(`.rate-seg[data-family="${family.path}"]`);
    if (!switches.length) continue;
    const first = switches[0];
    first.classList.add('ctl');
    const control = CONTROL_TABLE[family.path.slice(PREFIX.length)];
    first.dataset.param = family.path;
    first.dataset.min = String(control.min);
    first.dataset.max = String(control.max);
    first.dataset.default = String(control.init);
    const p = register(first, 'menu', renderRate);
    for (const sw of switches) {
      sw.addEventListener('click', (e) => {
        const o = e.target.closest('.rate-opt');
        if (!o) return;
        e.stopPropagation();
        userSet(p, Number(o.dataset.index));
        userSet(deviceList.p, Number(sw.dataset.row));
      });
    }
  }
}

// ---- tape variant row -------------------------------------------------------

const variantRow = { machine: -1 };

function renderVariant(p) {
  const idx = Math.round(valueOf(PATH.Tape_Machine, 0));
  const m = MACH[idx] || MACH[0];
  const mi = MACH[idx] ? idx : 0;
  // Rebuild only when the machine changes, so a captured option survives host echoes.
  if (variantRow.machine !== mi) {
    variantRow.machine = mi;
    const parts = [];
    if (m.variants.length > 1) {
      if (m.unit) {
        const u = document.createElement('span');
        u.className = 'var-unit';
        u.textContent = m.unit.toUpperCase();
        parts.push(u);
      }
      m.variants.forEach((text, j) => {
        const o = document.createElement('span');
        o.className = 'var-opt';
        o.textContent = text;
        o.dataset.index = String(j);
        parts.push(o);
      });
    }
    p.el.replaceChildren(...parts);
  }
  const cur = Math.min(Math.round(p.value), m.variants.length - 1);
  $$('.var-opt', p.el).forEach((o, j) => o.classList.toggle('on', j === cur));
}

function setupVariantRow(el) {
  const p = register(el, 'menu', renderVariant);
  el.addEventListener('click', (e) => {
    const o = e.target.closest('.var-opt');
    if (o && el.contains(o)) userSet(p, Number(o.dataset.index));
  });
  return p;
}

// Choosing a machine also selects its default variant, machine first.
function chooseMachineDefaults(i) {
  const v = params.get(PATH.Tape_Variant);
  if (v && MACH[i]) userSet(v, MACH[i].def);
}
