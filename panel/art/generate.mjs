#!/usr/bin/env node
// Regenerates every panel picture from the sources in src/.
//
//   node panel/art/generate.mjs [--preview] [name ...]
//
// The drawing code runs in Debian's Chromium (headless, through playwright-core)
// on plain canvases; this script only moves pixels to disk and compresses them.
// Needs: /usr/bin/chromium, ImageMagick's `convert`, `pngquant` (Debian packages)
// and `npm ci` in panel/art for playwright-core. The plug-in build never runs this.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync, mkdirSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const SRC = join(HERE, 'src');
const ORIGIN = 'http://art.invalid/';

// name -> [width, height, kind]; kind picks the compression.
const PICTURES = {
  'faceplate.jpg': [2752, 1536, 'jpeg'],
  'knob-strip.png': [128, 12800, 'quant'],
  'stretch-button.png': [128, 256, 'quant'],
  'stop-button.png': [420, 280, 'quant'],
  'cat-idle.png': [1512, 168, 'quant'],
  'cat-walk.png': [1512, 168, 'quant'],
  'cat-idle2.png': [1512, 168, 'quant'],
  'splash.jpg': [573, 621, 'jpeg'],
  'face-bun.png': [643, 460, 'quant'],
  'face-smile.png': [643, 460, 'quant'],
  'face-grin.png': [643, 460, 'quant'],
  'face-stop.png': [643, 460, 'quant'],
  'face-mute.png': [643, 460, 'quant'],
  'terminal.png': [192, 176, 'quant'],
};

const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.otf': 'font/otf', '.ttf': 'font/ttf', '.svg': 'image/svg+xml' };

function compress(rawPng, out, kind) {
  if (kind === 'jpeg') {
    execFileSync('convert', [rawPng, '-strip', '-sampling-factor', '4:2:0', '-quality', '85', out]);
  } else {
    // Palette PNG with full alpha; fall back to a lossless rewrite when the
    // quantiser cannot keep the quality floor (it then exits with 99).
    try {
      execFileSync('pngquant', ['--force', '--strip', '--speed', '1', '--quality', '70-100', '--output', out, '256', rawPng]);
    } catch {
      execFileSync('convert', [rawPng, '-strip', '-define', 'png:compression-level=9', 'PNG32:' + out]);
    }
  }
}

function identify(file) {
  return execFileSync('identify', ['-format', '%w %h', file]).toString().trim().split(' ').map(Number);
}

async function main() {
  const args = process.argv.slice(2);
  const preview = args.includes('--preview');
  const wanted = args.filter((a) => !a.startsWith('--'));
  for (const w of wanted) if (!PICTURES[w]) throw new Error(`unknown picture ${w}`);
  const names = wanted.length ? wanted : Object.keys(PICTURES);

  const profile = mkdtempSync(join(tmpdir(), 'hlr-art-profile-'));
  const work = mkdtempSync(join(tmpdir(), 'hlr-art-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
    viewport: { width: 800, height: 600 },
    deviceScaleFactor: 1,
  });
  try {
    const page = browser.pages()[0] || (await browser.newPage());
    page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') console.error('[page]', m.text()); });
    page.on('pageerror', (e) => console.error('[page error]', e.message));
    await page.route('**/*', (route) => {
      const url = route.request().url();
      if (!url.startsWith(ORIGIN)) return route.abort();
      const rel = normalize(decodeURIComponent(url.slice(ORIGIN.length).split('?')[0]));
      const file = join(SRC, rel);
      if (!file.startsWith(SRC) || !existsSync(file)) return route.fulfill({ status: 404, body: '' });
      return route.fulfill({ status: 200, contentType: MIME[extname(file)] || 'application/octet-stream', body: readFileSync(file) });
    });
    await page.goto(ORIGIN + 'render.html');
    await page.waitForFunction(() => window.artReady === true, null, { timeout: 20000 });

    for (const name of names) {
      const [w, h, kind] = PICTURES[name];
      const t0 = Date.now();
      const dataUrl = await page.evaluate((n) => window.renderPicture(n), name);
      const raw = join(work, name.replace(/\.\w+$/, '.raw.png'));
      writeFileSync(raw, Buffer.from(dataUrl.split(',')[1], 'base64'));
      const [rw, rh] = identify(raw);
      if (rw !== w || rh !== h) throw new Error(`${name}: drew ${rw}x${rh}, expected ${w}x${h}`);
      const out = join(HERE, name);
      compress(raw, out, kind);
      console.log(`${name.padEnd(20)} ${w}x${h}  ${(statSync(out).size / 1024).toFixed(0).padStart(5)} KiB  ${Date.now() - t0} ms`);
    }

    if (preview) {
      const dir = join(HERE, 'preview');
      mkdirSync(dir, { recursive: true });
      const files = {};
      for (const n of Object.keys(PICTURES)) files[n] = 'data:image/' + (n.endsWith('.jpg') ? 'jpeg' : 'png') + ';base64,' + readFileSync(join(HERE, n)).toString('base64');
      const shots = await page.evaluate((f) => window.renderPreviews(f), files);
      for (const [n, url] of Object.entries(shots)) {
        writeFileSync(join(dir, n), Buffer.from(url.split(',')[1], 'base64'));
        console.log('preview/' + n);
      }
    }
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
