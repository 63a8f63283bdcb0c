// Device list with its rate switches, the tape machine row, and Sync
// Stretch snapping on the Stretch knob.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, msgs, clearMsgs, click, drag, text, P } from './lib.mjs';

let ctx;
before(async () => { ctx = await launch(); });
after(async () => { await ctx.close(); });

const setParam = (page, leaf, v) => page.evaluate(([p, x]) => window.setParam(p, x), [P + leaf, v]);
const last = (list) => list[list.length - 1];

const variantRow = (page) => page.evaluate(() => {
  const row = document.querySelector('.var-seg');
  return {
    unit: row.querySelector('.var-unit')?.textContent ?? null,
    options: Array.from(row.querySelectorAll('.var-opt')).map((o) => o.textContent),
    lit: Array.from(row.querySelectorAll('.var-opt')).map((o) => o.classList.contains('on')),
    children: row.children.length,
  };
});

async function chooseMachine(page, name) {
  await click(page, 1640 + 190, 754 + 24);
  await page.locator('.menu-item', { hasText: name }).first().click();
}

test('choosing a machine sends it, then its default variant, and relabels the row', async () => {
  const page = await openPage(ctx);
  assert.deepEqual(await variantRow(page), { unit: null, options: ['FLAT', 'BASS'], lit: [true, false], children: 2 });

  await chooseMachine(page, 'Portable Reel');
  assert.deepEqual(await msgs(page), [[P + 'Tape_Machine', 10], [P + 'Tape_Variant', 3]]);
  assert.deepEqual(await variantRow(page), {
    unit: 'IPS', options: ['15/16', '1-7/8', '3\u00BE', '7\u00BD'], lit: [false, false, false, true], children: 5,
  });
  // The row ends at x 2025 on the Machine label's line.
  const box = await page.locator('.var-seg').boundingBox();
  assert.ok(Math.abs((box.x + box.width) * 2 - 2025) <= 1, `right edge ${(box.x + box.width) * 2}`);
  assert.ok(Math.abs(box.y * 2 - 707) <= 1);

  await clearMsgs(page);
  await chooseMachine(page, 'Lean Studio');
  assert.deepEqual(await msgs(page), [[P + 'Tape_Machine', 4], [P + 'Tape_Variant', 0]]);
  assert.deepEqual(await variantRow(page), { unit: null, options: [], lit: [], children: 0 });

  // The variant message is skipped when it already holds the default.
  await clearMsgs(page);
  await chooseMachine(page, 'Vintage Reel');
  assert.deepEqual(await msgs(page), [[P + 'Tape_Machine', 6]]);

  // Clicking an option sends the variant.
  await clearMsgs(page);
  await page.locator('.var-opt', { hasText: 'BRIGHT' }).click();
  assert.deepEqual(await msgs(page), [[P + 'Tape_Variant', 1]]);
  await page.close();
});

test('host machine and variant: a variant past the last lights the last', async () => {
  const page = await openPage(ctx);
  await setParam(page, 'Tape_Machine', 0);
  await setParam(page, 'Tape_Variant', 3);
  assert.deepEqual(await variantRow(page), { unit: 'IPS', options: ['15', '30'], lit: [false, true], children: 3 });
  assert.equal(await text(page, '.menu-val'), 'Studio Master');
  // Host changes of the machine relabel at once.
  await setParam(page, 'Tape_Machine', 5);
  assert.deepEqual((await variantRow(page)).options, ['BRIGHT', 'MID', 'WARM', 'DARK']);
  assert.deepEqual((await variantRow(page)).lit, [false, false, false, true]);
  assert.deepEqual(await msgs(page), []);
  await page.close();
});

const deviceRows = (page) => page.evaluate(() => Array.from(document.querySelectorAll('.dev-row')).map((r) => ({
  name: r.querySelector('.dev-name').textContent,
  sel: r.classList.contains('sel'),
  rates: Array.from(r.querySelectorAll('.rate-opt')).map((o) => [o.textContent, o.classList.contains('on'), o.title]),
  spec: r.querySelector('.dev-spec')?.textContent ?? null,
})));

test('device list: rows, specs, S1000 switch and row clicks', async () => {
  const page = await openPage(ctx);
  const rows = await deviceRows(page);
  assert.deepEqual(rows.map((r) => r.name), [
    'Clean', 'S1000', 'S900 / MPC60', 'S950 Hi', 'S950 Lo-Fi', 'S612', 'A500', 'A500 + LED', 'A500 14-bit',
  ]);
  assert.deepEqual(rows.map((r) => r.spec), ['', null, '40k/12', '48k/12', '22.05k/12', '32k/12', null, null, null]);
  assert.deepEqual(rows[1].rates, [
    ['44.1K', true, '44.1 kHz'], ['22K', false, '22.05 kHz (measured S1000 half rate)'],
  ]);
  assert.deepEqual(rows.map((r) => r.sel), [true, false, false, false, false, false, false, false, false]);

  await page.locator('.dev-row').nth(3).click({ position: { x: 60, y: 20 } });
  assert.deepEqual(await msgs(page), [[P + 'Device', 3]]);
  await clearMsgs(page);
  // A rate click on a row that is not selected selects the row too.
  await page.locator('.dev-row').nth(1).locator('.rate-opt').nth(1).click();
  assert.deepEqual(await msgs(page), [[P + 'S1000_Rate', 1], [P + 'Device', 1]]);
  assert.equal((await deviceRows(page))[1].sel, true);
  await page.close();
});

test('Amiga rows: relabelling by clock and model, one rate mirrored on three rows', async () => {
  const page = await openPage(ctx);
  let rows = await deviceRows(page);
  assert.deepEqual(rows[6].rates.map((r) => r[0]), ['28.6K', '16.6K', '8.3K']);
  assert.equal(rows[6].rates[0][2], '28,604 Hz (PAL) \u2014 Paula at full speed (period 124)');

  await setParam(page, 'Amiga_Clock', 1);
  rows = await deviceRows(page);
  for (const r of rows.slice(6)) assert.deepEqual(r.rates.map((x) => x[0]), ['28.9K', '16.7K', '8.4K']);
  assert.ok(rows[7].rates[0][2].startsWith('28,867 Hz (NTSC) \u2014 '), rows[7].rates[0][2]);
  assert.equal(rows[8].rates[2][2],
    '8,363 Hz (NTSC) \u2014 a sample played at C-2 in ProTracker (period 428, the classic tracker rate)');

  // Second option on the second Amiga row: the rate, then the row.
  await page.locator('.dev-row').nth(7).locator('.rate-opt', { hasText: '16.7K' }).click();
  assert.deepEqual(await msgs(page), [[P + 'Amiga_Rate', 1], [P + 'Device', 7]]);
  rows = await deviceRows(page);
  for (const r of rows.slice(6)) assert.deepEqual(r.rates.map((x) => x[1]), [false, true, false]);
  assert.equal(rows[7].sel, true);

  await setParam(page, 'Amiga_Model', 1);
  rows = await deviceRows(page);
  assert.deepEqual(rows.slice(6).map((r) => r.name), ['A1200', 'A1200 + LED', 'A1200 14-bit']);
  await setParam(page, 'Amiga_Clock', 0);
  assert.deepEqual((await deviceRows(page))[8].rates.map((x) => x[0]), ['28.6K', '16.6K', '8.3K']);
  await page.close();
});

test('Sync Stretch: drags snap to musical ratios, the readout names the interval', async () => {
  const page = await openPage(ctx);
  const readout = () => text(page, `[data-for="${P}Stretch"]`);
  await click(page, 1079, 859); // Sync Stretch on
  assert.deepEqual(await msgs(page), [[P + 'Sync_Stretch', 1]], 'toggling sync sends nothing else');
  assert.equal(await readout(), '1/1');

  // From 1.0 a drag of 17 faceplate px lands near 1.2, inside the 1/1T band.
  await clearMsgs(page);
  await drag(page, 956, 629, -17 / 2, { steps: 6 });
  assert.deepEqual(await msgs(page), [[P + 'Stretch', 1.33]]);
  assert.equal(await readout(), '1/1T');

  // Host values show their band's label, including the exact edge.
  for (const [v, label] of [[0.3, '1/4T'], [3.5, '4/1'], [3.49, '3/1'], [0.25, '1/4'], [0.7, '1/2T']]) {
    await setParam(page, 'Stretch', v);
    assert.equal(await readout(), label, String(v));
  }
  // The wheel does not snap, the readout still names the band.
  await setParam(page, 'Stretch', 1);
  await clearMsgs(page);
  const box = await page.locator(`.knob[data-param="${P}Stretch"]`).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, -100);
  const sent = last(await msgs(page));
  assert.equal(sent[0], P + 'Stretch');
  assert.ok(sent[1] > 1 && sent[1] < 1.1, `unsnapped wheel value ${sent[1]}`);
  assert.equal(await readout(), '1/1');

  await setParam(page, 'Stretch', 3.5);
  await clearMsgs(page);
  await click(page, 1079, 859); // Sync Stretch off
  assert.deepEqual(await msgs(page), [[P + 'Sync_Stretch', 0]]);
  assert.equal(await readout(), '3.50x');
  // Host turning sync on relabels without sending.
  await setParam(page, 'Sync_Stretch', 1);
  assert.equal(await readout(), '4/1');
  assert.deepEqual(await msgs(page), [[P + 'Sync_Stretch', 0]]);
  await page.close();
});
