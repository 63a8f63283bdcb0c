// The finished page as a whole: self-contained, no storage, the font and
// pictures inline, and a screenshot of the whole faceplate.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launch, openPage, outFile, PAGE } from './lib.mjs';

let ctx;
before(async () => { ctx = await launch(); });
after(async () => { await ctx.close(); });

test('the built page carries everything inline and names no storage', () => {
  const html = readFileSync(PAGE, 'utf8');
  // Pictures and the font are data URIs; nothing points at another file.
  assert.doesNotMatch(html, /\b(src|href)\s*=\s*["'](?!data:|https:\/\/www\.orchardsignalworks\.com\/)/i);
  assert.doesNotMatch(html, /url\(\s*["']?(?!data:)/i);
  assert.doesNotMatch(html, /\b(localStorage|sessionStorage|indexedDB|document\.cookie|caches\.open|fetch\(|XMLHttpRequest|import\()/);
  assert.equal((html.match(/data:image\/webp;base64,/g) || []).length, 14);
  assert.equal((html.match(/data:font\/woff2;base64,/g) || []).length, 1);
  assert.match(html, /<title>Hollowmere Loop Reviver<\/title>/);
});

test('loading the page requests nothing beyond itself and draws in VT323', async () => {
  const page = await ctx.context.newPage();
  const requests = [];
  page.on('request', (r) => { if (!r.url().startsWith('data:')) requests.push(r.url()); });
  await page.setViewportSize({ width: 1376, height: 768 });
  await page.goto(new URL(`file://${PAGE}`).href);
  await page.waitForTimeout(300);
  assert.equal(requests.length, 1, requests.join('\n'));
  assert.ok(requests[0].endsWith('/index.html'));
  const font = await page.evaluate(async () => {
    await document.fonts.ready;
    return document.fonts.check("18px 'VT323'") && Array.from(document.fonts).some((f) => f.family.replace(/['"]/g, '') === 'VT323' && f.status === 'loaded');
  });
  assert.equal(font, true);
  // Without an editor the page still works: it installs do-nothing placeholders.
  const placeholders = await page.evaluate(() => [typeof window.onParamChange, typeof window.uiReady]);
  assert.deepEqual(placeholders, ['function', 'function']);
  await page.close();
});

test('screenshot of the whole faceplate at 1376 × 768', async () => {
  const page = await openPage(ctx, { width: 1376, height: 768 });
  await page.evaluate(async () => { await document.fonts.ready; });
  // Hold the cat still so the picture is the same on every run.
  await page.evaluate(() => { window.buddy.idle(); window.buddy.face(-1); window.setLevel(0.55); });
  await page.screenshot({ path: outFile('faceplate-1376x768.png') });
  assert.deepEqual(page.__errors, []);
  await page.close();
});
