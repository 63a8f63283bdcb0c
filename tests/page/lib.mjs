// Shared harness: builds the finished page once, drives Debian's Chromium
// with playwright-core, and stands in for the editor's bridge script.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, existsSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { readControlTable } from '../../panel/control-table.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const ROOT = join(here, '..', '..');
export const OUT = join(here, 'out');
export const PAGE = join(OUT, 'index.html');
export const P = readControlTable(ROOT).prefix;

// The build text the editor sends, made from the CMake project's version and build text.
export const BUILD_TEXT = (() => {
  const cmake = readFileSync(join(ROOT, 'CMakeLists.txt'), 'utf8');
  const field = (re) => {
    const m = re.exec(cmake);
    if (!m) throw new Error(`CMakeLists.txt has no ${re}`);
    return m[1];
  };
  const version = field(/project\([^)]*VERSION\s+([0-9.]+)/);
  const stamp = field(/set\(HLR_BUILD_STAMP\s+(\w+)\)/);
  const code = field(/set\(HLR_DSP_CODE\s+(\w+)\)/);
  return `v${version} \u00b7 DSP ${code} \u00b7 build ${stamp}`;
})();

// run.sh builds once; a file run on its own builds here.
export function ensureBuilt() {
  if (!process.env.HLR_PAGE_BUILT || !existsSync(PAGE)) {
    mkdirSync(OUT, { recursive: true });
    execFileSync(process.execPath, [join(ROOT, 'panel', 'build.mjs'), PAGE], { stdio: 'inherit' });
  }
  return PAGE;
}

export async function launch() {
  ensureBuilt();
  const userDataDir = mkdtempSync(join(tmpdir(), 'hlr-page-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
    viewport: { width: 1376, height: 768 },
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// Stands in for the editor's bridge: records every message the page sends
// and every native event, and answers nothing.
function fakeBridge() {
  window.__msgs = [];
  window.__events = [];
  window.__JUCE__ = {
    backend: {
      emitEvent(name, payload) {
        window.__events.push([name, JSON.parse(JSON.stringify(payload))]);
      },
      addEventListener() {},
    },
  };
  window.onParamChange = function (path, value) {
    window.__msgs.push([path, value]);
    window.__JUCE__.backend.emitEvent('uiParamChange', { path, value });
  };
  let sent = false;
  window.uiReady = function () {
    if (sent || typeof window.setParam !== 'function') return;
    sent = true;
    window.__JUCE__.backend.emitEvent('uiReady', {});
  };
}

// Opens the finished page. Options: width, height, clock ('paused': the
// page's clock moves only when the test runs it), splash (leave it alone).
export async function openPage(ctx, opts = {}) {
  const page = await ctx.context.newPage();
  await page.setViewportSize({ width: opts.width || 1376, height: opts.height || 768 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.__errors = errors;
  if (opts.clock) {
    await page.clock.install({ time: 0 });
    if (opts.clock === 'paused') await page.clock.pauseAt(1000);
  }
  await page.addInitScript(fakeBridge);
  await page.goto(pathToFileURL(PAGE).href);
  if (!opts.splash) await page.evaluate(() => window.setSplash(false));
  await page.evaluate(() => { window.__msgs.length = 0; });
  return page;
}

export const msgs = (page) => page.evaluate(() => window.__msgs.slice());
export const clearMsgs = (page) => page.evaluate(() => { window.__msgs.length = 0; });

// Faceplate pixels to window pixels, read from where the stage really is.
export async function toWindow(page, x, y) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('stage-wrap').getBoundingClientRect();
    return { left: b.left, top: b.top, scale: b.width / 2752 };
  });
  return { x: r.left + x * r.scale, y: r.top + y * r.scale, scale: r.scale };
}

export async function click(page, x, y) {
  const p = await toWindow(page, x, y);
  await page.mouse.click(p.x, p.y);
}

// A vertical drag made of small moves, as a hand would.
export async function drag(page, x, y, dyWindow, { steps = 10, shift = false } = {}) {
  const p = await toWindow(page, x, y);
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.move(p.x, p.y + dyWindow, { steps });
  await page.mouse.up();
  if (shift) await page.keyboard.up('Shift');
}

export function paramIs(path) {
  return (page) => page.evaluate((p) => window.getParam(p), path);
}

export const hasClass = (page, sel, cls) =>
  page.evaluate(([s, c]) => document.querySelector(s).classList.contains(c), [sel, cls]);

export const text = (page, sel) => page.evaluate((s) => document.querySelector(s).textContent, sel);

// Multi-touch through the DevTools protocol; points are faceplate pixels.
export async function touch(page, type, points) {
  if (!page.__cdp) page.__cdp = await page.context().newCDPSession(page);
  const touchPoints = [];
  for (const pt of points) {
    const w = await toWindow(page, pt.x, pt.y);
    touchPoints.push({ x: w.x, y: w.y, id: pt.id });
  }
  await page.__cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
}

export function outFile(name) {
  mkdirSync(OUT, { recursive: true });
  return join(OUT, name);
}
