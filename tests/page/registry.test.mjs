// Registry and host contract: the paths, setParam/getParam, the rounding a
// gesture goes through, the trace, build info and stage scaling.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, msgs, clearMsgs, toWindow, P, BUILD_TEXT } from './lib.mjs';

const ORDER = [
  'Input_Gain', 'Output_Gain', 'Stretch', 'Grain_Size', 'Repitch', 'Fade', 'Tape_Mix',
  'Tape_Drive', 'Tape_Bias', 'Wow_Flutter', 'Tape_Wear', 'Stop_Time', 'Stop_Curve', 'Volume',
  'Sync_Stretch', 'Stretch_Latch', 'Loop', 'Latch', 'Stretch_On', 'Mute', 'Mode',
  'Amiga_Model', 'Amiga_Clock', 'Tape_Machine', 'Tape_Variant', 'Device', 'S1000_Rate',
  'Amiga_Rate', 'Tape_Stop',
].map((leaf) => P + leaf);

// The editor's own control-count probe, verbatim.
const PROBE = "(function(){var e=document.querySelectorAll('[data-param]'),s=new Set();e.forEach(function(x){s.add(x.getAttribute('data-param'));});return s.size+' unique / '+e.length+' elements';})()";

let ctx;
before(async () => { ctx = await launch(); });
after(async () => { await ctx.close(); });

test('listParams gives the 29 paths in registration order, without BPM', async () => {
  const page = await openPage(ctx);
  assert.deepEqual(await page.evaluate(() => window.listParams()), ORDER);
  assert.equal(await page.evaluate(PROBE), '29 unique / 29 elements');
  // uiReady went out once, from the load event.
  assert.deepEqual(await page.evaluate(() => window.__events), [['uiReady', {}]]);
  assert.deepEqual(page.__errors, []);
  await page.close();
});

test('setParam clamps, converts text, renders, traces and never sends', async () => {
  const page = await openPage(ctx);
  const r = await page.evaluate((P) => {
    const out = {};
    out.over = window.setParam(P + 'Volume', 5);
    out.overVal = window.getParam(P + 'Volume');
    out.overText = document.querySelector(`[data-for="${P}Volume"]`).textContent;
    out.under = window.setParam(P + 'Input_Gain', -100);
    out.underVal = window.getParam(P + 'Input_Gain');
    out.text = window.setParam(P + 'Tape_Drive', '0.25');
    out.textVal = window.getParam(P + 'Tape_Drive');
    // Host values skip the gesture rounding: more digits than the step survive.
    window.setParam(P + 'Grain_Size', 40.4);
    out.fine = window.getParam(P + 'Grain_Size');
    // Text that is no number is refused; the control keeps what it shows.
    out.junk = window.setParam(P + 'Grain_Size', 'abc');
    out.afterJunk = window.getParam(P + 'Grain_Size');
    out.unknown = window.setParam(P + 'BPM', 120);
    out.unknownGet = window.getParam(P + 'BPM');
    out.nobody = window.getParam('/Elsewhere/Thing');
    out.trace = window.__trace();
    return out;
  }, P);
  assert.equal(r.over, true);
  assert.equal(r.overVal, 1);
  assert.equal(r.overText, '100 %');
  assert.equal(r.underVal, -24);
  assert.equal(r.textVal, 0.25);
  assert.equal(typeof r.textVal, 'number');
  assert.equal(r.fine, 40.4);
  assert.equal(r.junk, false);
  assert.equal(r.afterJunk, 40.4);
  assert.equal(r.unknown, false);
  assert.equal(r.unknownGet, undefined);
  assert.equal(r.nobody, undefined);
  // The trace keeps what the host sent (as a number), not the clamped value.
  assert.deepEqual(r.trace.map((e) => [e[1], e[2], e[3]]), [
    ['host>ui', P + 'Volume', 5],
    ['host>ui', P + 'Input_Gain', -100],
    ['host>ui', P + 'Tape_Drive', 0.25],
    ['host>ui', P + 'Grain_Size', 40.4],
    ['host>ui', P + 'Grain_Size', NaN],
  ]);
  assert.ok(r.trace.every((e) => Number.isInteger(e[0])));
  assert.deepEqual(await msgs(page), []);
  await page.close();
});

test('a gesture is clamped, stepped, stripped of float residue and sent once', async () => {
  const page = await openPage(ctx);
  const wheel = async (leaf, deltaY, shift = false) => {
    const sel = `.knob[data-param="${P}${leaf}"]`;
    const box = await page.locator(sel).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    if (shift) await page.keyboard.down('Shift');
    await page.mouse.wheel(0, deltaY);
    if (shift) await page.keyboard.up('Shift');
  };
  const cases = [
    // [leaf, host value, wheel delta, shift, expected message or null]
    ['Tape_Drive', 0.59, 100, false, 0.57], // 57 × 0.01 is 0.5700000000000001 before the clean-up
    ['Input_Gain', 1.01, -100, true, 1.3], // lands on 1.25 (step 0.1): halves go up
    ['Repitch', 2.02, -100, false, 3], // lands on 2.5 (step 1): halves go up
    ['Volume', 1, -100, false, null], // already at the top: nothing to send
    ['Grain_Size', 5, 100, false, null], // already at the bottom
  ];
  for (const [leaf, host, dy, shift, want] of cases) {
    await page.evaluate(([p, v]) => window.setParam(p, v), [P + leaf, host]);
    await clearMsgs(page);
    const before = (await page.evaluate(() => window.__trace())).length;
    await wheel(leaf, dy, shift);
    const got = await msgs(page);
    const traced = (await page.evaluate(() => window.__trace())).length;
    if (want === null) {
      assert.deepEqual(got, [], `${leaf}: nothing sent`);
      assert.equal(traced, before, `${leaf}: nothing traced`);
    } else {
      assert.deepEqual(got, [[P + leaf, want]], leaf);
      assert.equal(await page.evaluate((p) => window.getParam(p), P + leaf), want);
    }
  }
  await page.close();
});

test('the trace keeps the newest 64 entries, oldest first', async () => {
  const page = await openPage(ctx);
  const t = await page.evaluate((P) => {
    for (let i = 0; i < 70; i++) window.setParam(P + 'Grain_Size', 10 + i);
    const copy = window.__trace();
    copy.length = 0; // a copy: the page's own list is untouched
    return window.__trace();
  }, P);
  assert.equal(t.length, 64);
  assert.equal(t[0][3], 16);
  assert.equal(t[63][3], 79);
  assert.ok(t.every((e, i) => i === 0 || e[0] >= t[i - 1][0]));
  await page.close();
});

test('setBuildInfo fills the build field, "v—" when empty or missing', async () => {
  const page = await openPage(ctx);
  const shown = await page.evaluate((buildText) => {
    const out = [document.getElementById('build').textContent];
    window.setBuildInfo(buildText);
    out.push(document.getElementById('build').textContent);
    window.setBuildInfo('');
    out.push(document.getElementById('build').textContent);
    window.setBuildInfo('x');
    window.setBuildInfo();
    out.push(document.getElementById('build').textContent);
    return out;
  }, BUILD_TEXT);
  assert.deepEqual(shown, ['v\u2014', BUILD_TEXT, 'v\u2014', 'v\u2014']);
  await page.close();
});

test('the faceplate scales as one block and letterboxes', async () => {
  const page = await openPage(ctx, { width: 1376, height: 768 });
  const rect = () => page.evaluate(() => {
    const b = document.getElementById('stage-wrap').getBoundingClientRect();
    const s = document.getElementById('stage').getBoundingClientRect();
    return { x: b.x, y: b.y, w: b.width, h: b.height, sw: s.width, sh: s.height };
  });
  assert.deepEqual(await rect(), { x: 0, y: 0, w: 1376, h: 768, sw: 1376, sh: 768 });
  // Taller window: same scale, centred vertically.
  await page.setViewportSize({ width: 1376, height: 1000 });
  assert.deepEqual(await rect(), { x: 0, y: 116, w: 1376, h: 768, sw: 1376, sh: 768 });
  // Wider window: limited by height, centred horizontally.
  await page.setViewportSize({ width: 2000, height: 384 });
  // The resize event arrives with the next frame.
  await page.waitForFunction(() => document.getElementById('stage-wrap').getBoundingClientRect().width !== 1376);
  assert.deepEqual(await rect(), { x: 656, y: 0, w: 688, h: 384, sw: 688, sh: 384 });
  const p = await toWindow(page, 2752, 1536);
  assert.deepEqual([p.x, p.y, p.scale], [1344, 384, 0.25]);
  await page.close();
});
