// Parameter registry, the one road from a gesture to the host, readout
// formats, the knob curve and the message trace.

// PREFIX and CONTROL_TABLE come first in the page script, made from the engine's control table.
const PATH = {};
Object.keys(CONTROL_TABLE).forEach((leaf) => { PATH[leaf] = PREFIX + leaf; });

const STAGE_W = 2752;
const STAGE_H = 1536;
const TRACE_MAX = 64;

const params = new Map();
const TRACE = [];
let uiScale = 1;

const $ = (sel, root) => (root || document).querySelector(sel);
const $$ = (sel, root) => Array.from((root || document).querySelectorAll(sel));

function clamp(v, lo, hi) {
  return Math.max(lo, Math.min(hi, v));
}

function numAttr(text, fallback) {
  if (text === undefined || text === '') return fallback;
  const v = Number(text);
  return Number.isFinite(v) ? v : fallback;
}

function trace(dir, path, v) {
  TRACE.push([Math.trunc(performance.now()), dir, path, v]);
  while (TRACE.length > TRACE_MAX) TRACE.shift();
}

function register(el, kind, render) {
  const d = el.dataset;
  const def = numAttr(d.default, 0);
  const rec = {
    el,
    kind,
    path: d.param,
    min: numAttr(d.min, 0),
    max: numAttr(d.max, 1),
    def,
    step: numAttr(d.step, 0),
    curve: numAttr(d.curve, 1),
    options: d.options ? d.options.split(',').map((s) => s.trim()) : null,
    value: def,
    render,
    bound: $$(`[data-for="${d.param}"]`),
  };
  // A re-registration takes the newest place in the order as well.
  params.delete(rec.path);
  params.set(rec.path, rec);
  render(rec);
  return rec;
}

function rerender(path) {
  const p = params.get(path);
  if (p) p.render(p);
}

function valueOf(path, fallback) {
  const p = params.get(path);
  return p ? p.value : fallback;
}

// Every user gesture ends here; nothing else may call onParamChange.
function userSet(p, v) {
  v = clamp(Number(v), p.min, p.max);
  if (Number.isNaN(v)) return;
  if (p.step !== 0) {
    v = Math.round(v / p.step) * p.step;
    // Strip float residue such as 0.30000000000000004 before it reaches the host.
    if (p.step < 1) v = Number(v.toFixed(4));
  }
  v += 0; // no negative zero on the wire
  if (v === p.value) return;
  p.value = v;
  p.render(p);
  trace('ui>host', p.path, v);
  if (typeof window.onParamChange === 'function') window.onParamChange(p.path, v);
}

function normOf(p) {
  return Math.pow(clamp((p.value - p.min) / (p.max - p.min), 0, 1), 1 / p.curve);
}

function valOf(p, n) {
  return p.min + (p.max - p.min) * Math.pow(clamp(n, 0, 1), p.curve);
}

// Fixed decimals with halves rounded upward (toFixed alone rounds by the
// binary value, which reads 1.005 as 1.00).
function fixed(v, digits) {
  const k = Math.pow(10, digits);
  return (Math.round(v * k) / k + 0).toFixed(digits);
}

const FMT = {
  x: (v) => fixed(v, 2) + 'x',
  ms: (v) => (Math.round(v) + 0) + ' ms',
  st: (v) => (Math.round(v) + 0) + ' st',
  pct: (v) => (Math.round(v * 100) + 0) + ' %',
  pct0: (v) => (Math.round(v * 100) + 0) + '%',
  int100: (v) => String(Math.round(v * 100) + 0),
  f2: (v) => fixed(v, 2),
  db: (v) => (Math.abs(v) < 0.05 ? '0.0' : (v > 0 ? '+' : '') + fixed(v, 1)) + ' dB',
  none: (v) => fixed(v, 2),
};

function formatValue(key, v) {
  return (Object.prototype.hasOwnProperty.call(FMT, key) ? FMT[key] : FMT.none)(v);
}

function setBoundText(p, text) {
  for (const b of p.bound) b.textContent = text;
}

// Calls a hook another page part installs; skipped while it is not there yet.
function callHook(name) {
  if (typeof window[name] === 'function') window[name]();
}

function fit() {
  uiScale = Math.min(window.innerWidth / STAGE_W, window.innerHeight / STAGE_H);
  $('#stage').style.transform = `scale(${uiScale})`;
  const wrap = $('#stage-wrap');
  wrap.style.width = STAGE_W * uiScale + 'px';
  wrap.style.height = STAGE_H * uiScale + 'px';
}
