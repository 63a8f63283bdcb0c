// Start-up: register every control in order, wire page-wide input, then
// install the host contract last so the bridge only sees a finished page.

document.addEventListener('contextmenu', (e) => e.preventDefault());
startSplash();
fit();
window.addEventListener('resize', fit);

// Registration order is the order listParams reports.
$$('.knob').forEach(setupKnob);
$$('.slide, .pill').forEach(setupToggle);
$$('.sqr').forEach(setupStretchButton);
$$('.mute').forEach(setupMute);
$$('.seg').forEach(setupSeg);
// The machine menu lists the machines hardware.js describes.
$(`[data-param="${PATH.Tape_Machine}"]`).dataset.options = MACH.map((m) => m.name).join(',');
$$('.menu').forEach((el) => setupMenu(el, el.dataset.param === PATH.Tape_Machine ? chooseMachineDefaults : null));
$$('.var-seg').forEach(setupVariantRow);
$$('.device-list').forEach(setupDeviceList);
setupRateSwitches();
$$('.stop-btn').forEach(setupStopButton);

$$('.ctl').forEach((el) => el.addEventListener('pointerdown', (e) => capturePointer(el, e)));

document.addEventListener('pointerdown', (e) => {
  if (!(e.target instanceof Element) || !e.target.closest('.menu')) closeMenus();
}, true);
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' || e.key === 'Esc') {
    closeMenus();
    closeAbout();
  }
});

setupDecorations();

// ---- host contract ------------------------------------------------------------

window.setParam = function setParam(path, value) {
  const p = params.get(path);
  if (!p) return false;
  const v = Number(value);
  trace('host>ui', path, v);
  // A NaN would poison the control; keep what it shows.
  if (Number.isNaN(v)) return false;
  p.value = clamp(v, p.min, p.max);
  p.render(p);
  return true;
};
window.getParam = function getParam(path) {
  const p = params.get(path);
  return p ? p.value : undefined;
};
window.setLevel = setLevel;
window.setSplash = setSplash;
window.setBuildInfo = setBuildInfo;
window.listParams = function listParams() {
  return Array.from(params.keys());
};
window.__trace = function __trace() {
  return TRACE.map((e) => e.slice());
};
if (typeof window.onParamChange !== 'function') window.onParamChange = function onParamChange() {};
if (typeof window.uiReady !== 'function') window.uiReady = function uiReady() {};

window.addEventListener('load', function onLoad() {
  window.removeEventListener('load', onLoad);
  fit();
  window.uiReady();
});
