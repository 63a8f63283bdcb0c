// Decorations under a controlled clock: splash, faces, heart meter, the
// buddy cat, the about terminal and the cassette.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, msgs, clearMsgs, click, toWindow, hasClass, text, outFile, P, BUILD_TEXT } from './lib.mjs';

const LINE = '> Mabel v2 the hollowmere loop reviver is here to bring your dull breaks back to life.';

let ctx;
before(async () => { ctx = await launch(); });
after(async () => { await ctx.close(); });

const open = (opts = {}) => openPage(ctx, { clock: 'paused', ...opts });

const run = (page, ms) => page.clock.runFor(ms);
const face = (page, name) => hasClass(page, `#face-${name}`, 'on');
const litHearts = (page) => page.evaluate(() => document.querySelectorAll('#hearts .heart.lit').length);
const setParam = (page, leaf, v) => page.evaluate(([p, x]) => window.setParam(p, x), [P + leaf, v]);

test('splash: gone 4.7 s after the script ran; setSplash(false) hides it for good', async () => {
  let page = await open({ splash: true });
  const splash = () => page.evaluate(() => {
    const el = document.getElementById('loading');
    return el ? el.className || 'showing' : 'gone';
  });
  assert.equal(await splash(), 'showing');
  await page.evaluate(() => { window.setSplash(true); window.setSplash(); window.setSplash(0); });
  await run(page, 3999);
  assert.equal(await splash(), 'showing', 'other arguments change nothing');
  await run(page, 1);
  assert.equal(await splash(), 'hide');
  await run(page, 699);
  assert.equal(await splash(), 'hide');
  await run(page, 1);
  assert.equal(await splash(), 'gone');
  await page.close();

  page = await open({ splash: true });
  await run(page, 1200);
  await page.evaluate(() => window.setSplash(false));
  const shown = () => page.evaluate(() => getComputedStyle(document.getElementById('loading')).display !== 'none');
  assert.equal(await shown(), false);
  await run(page, 10000);
  assert.equal(await shown(), false);
  assert.equal(await splash(), 'off', 'the fade never starts');
  await page.close();
});

test('about terminal: types its line, closes by click or Escape, smiles 22 s after the last close', async () => {
  const page = await open();
  const isOpen = () => hasClass(page, '#about', 'open');
  // Keep the maker's link from leaving the page in this test.
  await page.evaluate(() => window.addEventListener('click', (e) => {
    if (e.target.closest && e.target.closest('a')) e.preventDefault();
  }, true));

  await click(page, 1038 + 355, 30 + 120); // title
  assert.equal(await isOpen(), true);
  assert.equal(await text(page, '#typed'), '');
  await run(page, 28 * 5);
  assert.equal(await text(page, '#typed'), LINE.slice(0, 5));
  await run(page, 28 * LINE.length);
  assert.equal(await text(page, '#typed'), LINE);

  // The link and the Amiga selectors leave it open.
  await page.locator('#maker-link').click();
  assert.equal(await isOpen(), true);
  assert.match(await page.locator('#maker-link').getAttribute('href'), /^https:\/\//);
  await page.locator('.term-seg button', { hasText: 'NTSC' }).click();
  assert.equal(await isOpen(), true);
  assert.deepEqual(await msgs(page), [[P + 'Amiga_Clock', 1]]);
  assert.equal(await page.locator('.dev-row').nth(6).locator('.rate-opt').first().textContent(), '28.9K');

  // Click inside the terminal (not on a control) closes it and starts the smile.
  await page.locator('.term-head').click();
  assert.equal(await isOpen(), false);
  assert.equal(await face(page, 'smile'), true);
  await run(page, 10000);

  // Reopening restarts the typing; Escape closes; the smile runs from this close.
  await click(page, 1038 + 355, 30 + 120);
  await run(page, 28 * 3);
  assert.equal(await text(page, '#typed'), LINE.slice(0, 3));
  await page.keyboard.press('Escape');
  assert.equal(await isOpen(), false);
  await run(page, 21999);
  assert.equal(await face(page, 'smile'), true, 'still smiling 21.999 s after the second close');
  await run(page, 1);
  assert.equal(await face(page, 'smile'), false);

  // Escape with the terminal shut: no smile, but menus close.
  await click(page, 1640 + 190, 754 + 24);
  assert.equal(await hasClass(page, '.menu', 'open'), true);
  await page.keyboard.press('Escape');
  assert.equal(await hasClass(page, '.menu', 'open'), false);
  assert.equal(await face(page, 'smile'), false);
  await page.close();
});

test('grin: while Stretch is engaged and 14 s after; a press inside the 14 s keeps it on', async () => {
  const page = await open();
  const btn = await toWindow(page, 1074, 1151);
  await page.mouse.move(btn.x, btn.y);
  assert.equal(await face(page, 'grin'), false);
  await page.mouse.down();
  assert.equal(await face(page, 'grin'), true);
  await run(page, 5000);
  assert.equal(await face(page, 'grin'), true);
  await page.mouse.up();
  await run(page, 13999);
  assert.equal(await face(page, 'grin'), true, '14 s after release it is still on');
  await run(page, 1);
  assert.equal(await face(page, 'grin'), false);

  await page.mouse.down();
  await page.mouse.up();
  await run(page, 10000);
  await page.mouse.down(); // within the 14 s
  assert.equal(await face(page, 'grin'), true);
  await run(page, 8000); // past where the first timer would have ended
  assert.equal(await face(page, 'grin'), true, 'no gap while held again');
  await page.mouse.up();
  await run(page, 13999);
  assert.equal(await face(page, 'grin'), true);
  await run(page, 1);
  assert.equal(await face(page, 'grin'), false);
  // Host renders while disengaged do not restart the timer.
  await setParam(page, 'Stretch_On', 0);
  assert.equal(await face(page, 'grin'), false);
  await page.close();
});

test('stop face follows the latched Tape Stop; the mute face follows Mute', async () => {
  const page = await open();
  await setParam(page, 'Latch', 1);
  const stop = await toWindow(page, 1758, 1148);
  await page.mouse.move(stop.x, stop.y);
  await page.mouse.down();
  assert.equal(await face(page, 'stop'), true);
  await page.mouse.up();
  await run(page, 30000);
  assert.equal(await face(page, 'stop'), true, 'latched: stays on');
  await setParam(page, 'Latch', 0);
  assert.equal(await face(page, 'stop'), false, 'Latch off removes it at once');

  await setParam(page, 'Mute', 1);
  assert.equal(await face(page, 'mute'), true);
  await setParam(page, 'Mute', 0);
  assert.equal(await face(page, 'mute'), false);
  await page.close();
});

test('heart meter: the draw law, the idle pulse until a host level, mute darkening at the next draw', async () => {
  const page = await open();
  // Idle pulse: the hearts move on their own.
  const seen = new Set();
  for (let i = 0; i < 60; i++) {
    await run(page, 50);
    seen.add(await litHearts(page));
  }
  assert.ok(seen.size >= 2, `pulse shows varying levels: ${[...seen]}`);

  for (const [level, n] of [[0.21, 2], [0.2, 1], [0, 0], [1.5, 5], [0.8, 4], [0.81, 5], ['0.05', 1], [-1, 0]]) {
    await page.evaluate((v) => window.setLevel(v), level);
    assert.equal(await litHearts(page), n, `level ${level}`);
  }
  await page.evaluate(() => window.setLevel(0.5));
  await run(page, 2000);
  assert.equal(await litHearts(page), 3, 'no idle pulse after a host level');

  await setParam(page, 'Mute', 1);
  assert.equal(await litHearts(page), 3, 'muting alone does not redraw');
  await page.evaluate(() => window.setLevel(0.5));
  assert.equal(await litHearts(page), 0, 'dark at the next host level');
  await setParam(page, 'Mute', 0);
  await page.evaluate(() => window.setLevel(1));
  assert.equal(await litHearts(page), 5);

  // On a fresh page the idle pulse itself darkens once muted.
  const fresh = await open();
  await setParam(fresh, 'Mute', 1);
  let maxLit = 0;
  for (let i = 0; i < 20; i++) {
    await run(fresh, 50);
    maxLit = Math.max(maxLit, await litHearts(fresh));
  }
  assert.equal(maxLit, 0);
  await fresh.close();
  await page.close();
});

// Samples the cat from inside the page on the page's own (fake) clock.
async function sampleCat(page, ms, every = 50) {
  await page.evaluate((e) => {
    window.__cat = [];
    const el = document.getElementById('buddy');
    window.__catTimer = setInterval(() => {
      window.__cat.push({
        t: performance.now(),
        state: window.buddy.state(),
        x: parseFloat(el.style.left),
        sheet: el.classList.contains('walk') ? 'walk' : el.classList.contains('idle2') ? 'idle2' : 'idle',
        mirrored: el.style.transform.startsWith('scale(-'),
      });
    }, e);
  }, every);
  await run(page, ms);
  return page.evaluate(() => { clearInterval(window.__catTimer); return window.__cat; });
}

test('buddy: wanders inside its bounds, never stands over 10 s, idle loops alternate', async () => {
  const page = await open();
  const s = await sampleCat(page, 180000);
  const xs = s.map((p) => p.x);
  assert.ok(Math.min(...xs) >= 2415 && Math.max(...xs) <= 2513.5, `x in ${Math.min(...xs)}..${Math.max(...xs)}`);
  assert.ok(s.some((p) => p.state === 'walk') && s.some((p) => p.state === 'idle'));

  // Longest stand, and the idle sheets of consecutive stands.
  let longest = 0;
  let start = null;
  const idleSheets = [];
  s.forEach((p, i) => {
    const prev = s[i - 1];
    if (p.state === 'idle' && (!prev || prev.state !== 'idle')) { start = p.t; idleSheets.push(p.sheet); }
    if (p.state === 'idle') longest = Math.max(longest, p.t - start);
  });
  assert.ok(longest <= 10100, `longest stand ${longest} ms`);
  assert.ok(idleSheets.length >= 8, `stands seen: ${idleSheets.length}`);
  idleSheets.forEach((sh, i) => { if (i) assert.notEqual(sh, idleSheets[i - 1], 'idle loops alternate'); });
  // Walking sprites face where the cat goes.
  for (let i = 1; i < s.length; i++) {
    const a = s[i - 1];
    const b = s[i];
    // Near a bound the cat may have turned between two samples.
    const atBound = [a.x, b.x].some((x) => x < 2417 || x > 2511.5);
    if (a.state === 'walk' && b.state === 'walk' && b.x !== a.x && !atBound) {
      assert.equal(b.mirrored, b.x > a.x, 'the walk sheet faces left; walking right mirrors it');
    }
  }
  await page.close();
});

test('buddy.walk(-1) walks left, turns at 2415 and keeps walking until auto', async () => {
  const page = await open();
  await run(page, 500);
  await page.evaluate(() => window.buddy.walk(-1));
  const s = await sampleCat(page, 30000);
  assert.ok(s.every((p) => p.state === 'walk'), 'walks without end');
  const firstTurn = s.findIndex((p, i) => i > 0 && p.x > s[i - 1].x);
  assert.ok(firstTurn > 0);
  assert.ok(s.slice(0, firstTurn).every((p, i) => i === 0 || p.x <= s[i - 1].x), 'left first');
  assert.ok(Math.abs(s[firstTurn - 1].x - 2415) < 2, `turned at ${s[firstTurn - 1].x}`);
  // At 36 px/s it crosses its 98.5 px range in under 3 s, so 30 s see both ends
  // (a 50 ms sample lands within 1.8 px of where it turned).
  const xs = s.map((p) => p.x);
  assert.ok(Math.min(...xs) >= 2415 && Math.min(...xs) < 2417, `left end ${Math.min(...xs)}`);
  assert.ok(Math.max(...xs) <= 2513.5 && Math.max(...xs) > 2511.5, `right end ${Math.max(...xs)}`);
  const turns = s.filter((p, i) => i > 1 && Math.sign(p.x - s[i - 1].x) !== Math.sign(s[i - 1].x - s[i - 2].x)).length;
  assert.ok(turns >= 8, `turns: ${turns}`);

  await page.evaluate(() => window.buddy.auto());
  await run(page, 50);
  assert.equal(await page.evaluate(() => window.buddy.state()), 'idle', 'auto ends the walk at once');

  // The other handles.
  const r = await page.evaluate(() => {
    window.buddy.idle();
    window.buddy.strip('walk');
    window.buddy.strip('nonsense');
    window.buddy.frame(-1);
    const el = document.getElementById('buddy');
    return [window.buddy.state(), el.classList.contains('walk'), el.style.backgroundPosition];
  });
  assert.deepEqual(r, ['idle', true, '100% 0px']);
  await page.close();
});

test('cassette toggles the bun; a control over its outline takes the click instead', async () => {
  const page = await open();
  await click(page, 1395 + 211, 398 + 185);
  assert.equal(await face(page, 'bun'), true);
  await click(page, 1395 + 211, 398 + 185);
  assert.equal(await face(page, 'bun'), false);
  // Inside the hit box but outside the cassette's outline.
  await click(page, 1400, 405);
  assert.equal(await face(page, 'bun'), false);

  // Put the Loop pill over the cassette: the control wins.
  await page.evaluate((p) => {
    const pill = document.querySelector(`.pill[data-param="${p}Loop"]`);
    pill.style.left = '1606px';
    pill.style.top = '583px';
  }, P);
  await clearMsgs(page);
  await click(page, 1606, 583);
  assert.deepEqual(await msgs(page), [[P + 'Loop', 1]]);
  assert.equal(await face(page, 'bun'), false);
  await page.close();
});

test('screenshots: the terminal open and each face on', async () => {
  const page = await open();
  await page.evaluate(async (buildText) => {
    await document.fonts.ready;
    window.buddy.idle();
    window.buddy.face(-1);
    window.setLevel(0.7);
    window.setBuildInfo(buildText);
  }, BUILD_TEXT);
  const shot = (name) => page.screenshot({ path: outFile(name) });
  const facesOn = () => page.evaluate(() => Array.from(document.querySelectorAll('.face.on')).map((f) => f.id));

  await click(page, 1038 + 355, 30 + 120);
  await run(page, 28 * LINE.length + 100);
  await shot('about-terminal.png');
  await page.keyboard.press('Escape');
  assert.deepEqual(await facesOn(), ['face-smile']);
  await shot('face-smile.png');
  await run(page, 22000);

  await click(page, 1395 + 211, 398 + 185);
  assert.deepEqual(await facesOn(), ['face-bun']);
  await shot('face-bun.png');
  await click(page, 1395 + 211, 398 + 185);

  const hold = async (x, y, name, faceId) => {
    const w = await toWindow(page, x, y);
    await page.mouse.move(w.x, w.y);
    await page.mouse.down();
    assert.deepEqual(await facesOn(), [faceId]);
    await shot(name);
    await page.mouse.up();
  };
  await hold(1074, 1151, 'face-grin.png', 'face-grin');
  await run(page, 14000);
  await hold(1758, 1148, 'face-stop.png', 'face-stop');

  await click(page, 2540, 1092);
  await page.evaluate(() => window.setLevel(0.7));
  assert.deepEqual(await facesOn(), ['face-mute']);
  await shot('face-mute.png');
  assert.deepEqual(page.__errors, []);
  await page.close();
});
