// Controls, worked by real pointer, wheel, touch and keyboard input at their
// scaled positions; every check is on what reaches onParamChange.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launch, openPage, msgs, clearMsgs, toWindow, click, drag, hasClass, text, touch, P,
} from './lib.mjs';

let ctx;
before(async () => { ctx = await launch(); });
after(async () => { await ctx.close(); });

const setParam = (page, leaf, v) => page.evaluate(([p, x]) => window.setParam(p, x), [P + leaf, v]);
const getParam = (page, leaf) => page.evaluate((p) => window.getParam(p), P + leaf);
const last = (list) => list[list.length - 1];
const only = (list, leaf) => list.filter((m) => m[0] === P + leaf).map((m) => m[1]);

const VOLUME = { x: 2539, y: 750 };
const INPUT = { x: 205, y: 303 };
const STRETCH = { x: 956, y: 629 };
const STOP = { x: 1758, y: 1148 };
const STRETCH_BTN = { x: 1074, y: 1151 };

test('knob drag: 300 faceplate pixels span the range at any size, 1200 with Shift', async () => {
  for (const [w, h] of [[2752, 1536], [1376, 768]]) {
    const page = await openPage(ctx, { width: w, height: h });
    const s = w / 2752;
    await setParam(page, 'Volume', 0);
    await drag(page, VOLUME.x, VOLUME.y, -150 * s);
    let m = await msgs(page);
    assert.ok(m.length > 3, 'a drag sends as it goes');
    assert.deepEqual(last(m), [P + 'Volume', 0.5], `150 faceplate px at scale ${s}`);
    assert.ok(m.every((x) => x[0] === P + 'Volume'));
    assert.equal(await text(page, `[data-for="${P}Volume"]`), '50 %');
    assert.equal(await hasClass(page, `.knob[data-param="${P}Volume"]`, 'drag'), false);

    await setParam(page, 'Volume', 0);
    await clearMsgs(page);
    await drag(page, VOLUME.x, VOLUME.y, -600 * s, { shift: true, steps: 20 });
    m = await msgs(page);
    assert.deepEqual(last(m), [P + 'Volume', 0.5], `600 faceplate px with Shift at scale ${s}`);

    // Dragging down past the bottom stops at the minimum.
    await clearMsgs(page);
    await drag(page, VOLUME.x, VOLUME.y, 400 * s);
    assert.deepEqual(last(await msgs(page)), [P + 'Volume', 0]);
    await page.close();
  }
});

test('knob wheel notches, double-click default, Stretch curve middle', async () => {
  const page = await openPage(ctx);
  const at = await toWindow(page, INPUT.x, INPUT.y);
  await page.mouse.move(at.x, at.y);
  await page.mouse.wheel(0, 100);
  assert.deepEqual(await msgs(page), [[P + 'Input_Gain', -1]]);
  assert.equal(await text(page, `[data-for="${P}Input_Gain"]`), '-1.0 dB');
  await page.mouse.wheel(0, -100);
  await page.mouse.wheel(0, -100);
  assert.equal(await text(page, `[data-for="${P}Input_Gain"]`), '+1.0 dB');

  await setParam(page, 'Input_Gain', 0);
  await clearMsgs(page);
  await page.keyboard.down('Shift');
  await page.mouse.wheel(0, 100);
  await page.keyboard.up('Shift');
  assert.deepEqual(await msgs(page), [[P + 'Input_Gain', -0.2]]);

  // Double-click: the default, and nothing when already there.
  await clearMsgs(page);
  const vol = await toWindow(page, VOLUME.x, VOLUME.y);
  await page.mouse.dblclick(vol.x, vol.y);
  assert.deepEqual(await msgs(page), []);
  await setParam(page, 'Volume', 0.2);
  await page.mouse.dblclick(vol.x, vol.y);
  assert.deepEqual(await msgs(page), [[P + 'Volume', 0.85]]);
  assert.equal(await text(page, `[data-for="${P}Volume"]`), '85 %');

  // Curve 2: the middle of the travel is a quarter of the range.
  await setParam(page, 'Stretch', 0.25);
  await clearMsgs(page);
  await drag(page, STRETCH.x, STRETCH.y, -75);
  assert.deepEqual(last(await msgs(page)), [P + 'Stretch', 1.19]);
  assert.equal(await text(page, `[data-for="${P}Stretch"]`), '1.19x');
  // The knob shows the frame for its position: middle of 100 frames.
  const pos = await page.evaluate((p) => document.querySelector(`.knob[data-param="${p}"]`).style.backgroundPosition, P + 'Stretch');
  const m = /^0px ([\d.]+)%$/.exec(pos);
  assert.ok(m && Math.abs(Number(m[1]) - (50 / 99) * 100) < 1e-3, pos);
  await page.close();
});

test('two fingers turn two knobs at once', async () => {
  const page = await openPage(ctx);
  await setParam(page, 'Volume', 0);
  await setParam(page, 'Input_Gain', -24);
  await touch(page, 'touchStart', [{ ...VOLUME, id: 1 }, { ...INPUT, id: 2 }]);
  for (let i = 1; i <= 10; i++) {
    await touch(page, 'touchMove', [
      { x: VOLUME.x, y: VOLUME.y - (150 * i) / 10, id: 1 },
      { x: INPUT.x, y: INPUT.y - (300 * i) / 10, id: 2 },
    ]);
  }
  await touch(page, 'touchEnd', []);
  assert.equal(await getParam(page, 'Volume'), 0.5);
  assert.equal(await getParam(page, 'Input_Gain'), 24);
  const m = await msgs(page);
  assert.deepEqual(last(only(m, 'Volume')), 0.5);
  assert.deepEqual(last(only(m, 'Input_Gain')), 24);
  await page.close();
});

test('Tape Stop: two fingers hold it; only the last release sends 0', async () => {
  const page = await openPage(ctx);
  const A = { ...STOP, id: 1 };
  const B = { x: STOP.x + 100, y: STOP.y, id: 2 };
  await touch(page, 'touchStart', [A]);
  assert.deepEqual(await msgs(page), [[P + 'Tape_Stop', 1]]);
  await touch(page, 'touchStart', [A, B]);
  await touch(page, 'touchEnd', [B]); // A lifts
  assert.deepEqual(await msgs(page), [[P + 'Tape_Stop', 1]]);
  assert.equal(await hasClass(page, '.stop-btn', 'down'), true);
  await touch(page, 'touchEnd', []);
  assert.deepEqual(await msgs(page), [[P + 'Tape_Stop', 1], [P + 'Tape_Stop', 0]]);
  assert.equal(await hasClass(page, '.stop-btn', 'down'), false);

  // A stray mouse release over the button sends nothing.
  await clearMsgs(page);
  const w = await toWindow(page, STOP.x, STOP.y);
  await page.mouse.move(w.x, w.y);
  await page.mouse.up();
  assert.deepEqual(await msgs(page), []);
  await page.close();
});

test('Tape Stop latch look: each press flips it, Latch off clears it', async () => {
  const page = await openPage(ctx);
  const press = async () => {
    const w = await toWindow(page, STOP.x, STOP.y);
    await page.mouse.move(w.x, w.y);
    await page.mouse.down();
    await page.mouse.up();
  };
  const lit = async () => [await hasClass(page, '.stop-btn', 'down'), await hasClass(page, '#face-stop', 'on')];

  await click(page, 1818, 1303); // Latch pill
  assert.deepEqual(await msgs(page), [[P + 'Latch', 1]]);
  await clearMsgs(page);
  await press();
  assert.deepEqual(await msgs(page), [[P + 'Tape_Stop', 1], [P + 'Tape_Stop', 0]]);
  assert.deepEqual(await lit(), [true, true], 'latched after press and release');
  await press();
  assert.deepEqual(await lit(), [false, false], 'second press and release unlatches');
  await press();
  assert.deepEqual(await lit(), [true, true]);
  await clearMsgs(page);
  await click(page, 1818, 1303);
  assert.deepEqual(await msgs(page), [[P + 'Latch', 0]], 'the latch look itself is never sent');
  assert.deepEqual(await lit(), [false, false], 'Latch off clears it at once');

  // With Latch on every finger flips it: two fingers down leave it unlit.
  await setParam(page, 'Latch', 1);
  await touch(page, 'touchStart', [{ ...STOP, id: 1 }]);
  await touch(page, 'touchStart', [{ ...STOP, id: 1 }, { x: STOP.x + 80, y: STOP.y, id: 2 }]);
  await touch(page, 'touchEnd', []);
  assert.deepEqual(await lit(), [false, false]);
  await page.close();
});

test('Stretch latch look: only the first finger flips it; Stretch_Latch off clears it', async () => {
  const page = await openPage(ctx);
  const btn = '.sqr';
  const state = `[data-for="${P}Stretch_On"]`;
  await click(page, 1079, 1295); // Stretch_Latch pill
  await clearMsgs(page);
  await touch(page, 'touchStart', [{ ...STRETCH_BTN, id: 1 }]);
  await touch(page, 'touchStart', [{ ...STRETCH_BTN, id: 1 }, { x: STRETCH_BTN.x + 40, y: STRETCH_BTN.y, id: 2 }]);
  await touch(page, 'touchEnd', [{ ...STRETCH_BTN, id: 1 }]);
  assert.deepEqual(await msgs(page), [[P + 'Stretch_On', 1]]);
  await touch(page, 'touchEnd', []);
  assert.deepEqual(await msgs(page), [[P + 'Stretch_On', 1], [P + 'Stretch_On', 0]]);
  assert.equal(await hasClass(page, btn, 'on'), true, 'lit after two fingers: one flip');
  assert.equal(await text(page, state), 'ON');
  assert.equal(await hasClass(page, state, 'on'), true);

  await clearMsgs(page);
  await click(page, 1079, 1295);
  assert.deepEqual(await msgs(page), [[P + 'Stretch_Latch', 0]]);
  assert.equal(await hasClass(page, btn, 'on'), false);
  assert.equal(await text(page, state), 'OFF');

  // Without the latch it is lit only while held.
  await clearMsgs(page);
  const w = await toWindow(page, STRETCH_BTN.x, STRETCH_BTN.y);
  await page.mouse.move(w.x, w.y);
  await page.mouse.down();
  assert.equal(await hasClass(page, btn, 'on'), true);
  await page.mouse.up();
  assert.equal(await hasClass(page, btn, 'on'), false);
  assert.deepEqual(await msgs(page), [[P + 'Stretch_On', 1], [P + 'Stretch_On', 0]]);
  await page.close();
});

test('machine menu opens and closes by its button, an outside press and Escape', async () => {
  const page = await openPage(ctx);
  const isOpen = () => hasClass(page, '.menu', 'open');
  const btn = { x: 1640 + 190, y: 754 + 24 };
  assert.equal(await text(page, '.menu-val'), 'Flat Studio');
  await click(page, btn.x, btn.y);
  assert.equal(await isOpen(), true);
  await click(page, btn.x, btn.y);
  assert.equal(await isOpen(), false, 'second click closes');

  await click(page, btn.x, btn.y);
  const w = await toWindow(page, 1300, 200);
  await page.mouse.move(w.x, w.y);
  await page.mouse.down();
  assert.equal(await isOpen(), false, 'pointer down outside closes');
  await page.mouse.up();

  await click(page, btn.x, btn.y);
  await page.keyboard.press('Escape');
  assert.equal(await isOpen(), false, 'Escape closes');
  assert.deepEqual(await msgs(page), []);

  // Picking an item sends it and closes; the open list sits above the knobs below it.
  await click(page, btn.x, btn.y);
  const item = page.locator('.menu-item', { hasText: 'Cassette Deck' });
  await item.click();
  assert.equal(await isOpen(), false);
  assert.deepEqual(await msgs(page), [[P + 'Tape_Machine', 11]]);
  assert.equal(await text(page, '.menu-val'), 'Cassette Deck');
  assert.equal(await page.locator('.menu-item.sel').textContent(), 'Cassette Deck');
  await page.close();
});

test('mute box follows the host without sending, and a click toggles it', async () => {
  const page = await openPage(ctx);
  const look = async () => [
    await hasClass(page, '.mute', 'on'), await text(page, '.mute-big'), await text(page, '.mute-sub'),
    await hasClass(page, '#face-mute', 'on'),
  ];
  assert.deepEqual(await look(), [false, 'LIVE', 'OUTPUT ON', false]);
  await setParam(page, 'Mute', 1);
  assert.deepEqual(await look(), [true, 'MUTED', 'OUTPUT OFF', true]);
  assert.deepEqual(await msgs(page), []);
  await click(page, 2540, 1092);
  assert.deepEqual(await msgs(page), [[P + 'Mute', 0]]);
  assert.deepEqual(await look(), [false, 'LIVE', 'OUTPUT ON', false]);
  await click(page, 2540, 1092);
  assert.deepEqual(last(await msgs(page)), [P + 'Mute', 1]);
  await page.close();
});

test('toggles and segmented selectors send their value and show their state', async () => {
  const page = await openPage(ctx);
  await click(page, 1686, 1303); // Loop pill
  await click(page, 936 + 286 * 0.75, 947 + 30); // Mode: Melodic
  await click(page, 936 + 286 * 0.75, 947 + 30); // same again: nothing
  await click(page, 1079, 859); // Sync Stretch slide
  assert.deepEqual(await msgs(page), [[P + 'Loop', 1], [P + 'Mode', 1], [P + 'Sync_Stretch', 1]]);
  const loopState = `[data-for="${P}Loop"]`;
  assert.equal(await page.locator(loopState).innerText(), 'LOOP');
  assert.equal(await hasClass(page, loopState, 'on'), true);
  assert.equal(await text(page, `[data-for="${P}Sync_Stretch"]`), 'ON');
  assert.equal(await page.locator('.plate-seg button.on').textContent(), 'Melodic');
  // Host values just redraw; stepped values are rounded to the nearest option.
  await setParam(page, 'Mode', 0.4);
  assert.equal(await page.locator('.plate-seg button.on').textContent(), 'Rhythmic');
  await setParam(page, 'Stop_Time', 6.6);
  assert.equal(await text(page, `[data-for="${P}Stop_Time"]`), '1/4');
  // The page swallows the context menu.
  const prevented = await page.evaluate(() => {
    const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    return !document.getElementById('stage').dispatchEvent(ev);
  });
  assert.equal(prevented, true);
  await page.close();
});
