// The page against the engine's control table (dsp/Controls.h) and machine list
// (dsp/tables/TapeMachines.h). The page build writes paths, ranges, defaults and steps from the
// table; these tests check the built page carries them and that what the page says in its own
// words (menu labels, momentary buttons, machine variants) agrees. A difference names the entry.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT } from './lib.mjs';
import { buildPage } from '../../panel/build.mjs';
import { readControlTable } from '../../panel/control-table.mjs';

const read = (...parts) => readFileSync(join(ROOT, ...parts), 'utf8');

function pageElements(html) {
  const els = [];
  const param = new RegExp(`<div\\b[^>]*?data-param="${PREFIX}(\\w+)"[^>]*>`, 'gs');
  for (const m of html.matchAll(param)) {
    const attrs = {};
    for (const a of (m[0]).matchAll(/data-(\w+)="([^"]*)"/g)) attrs[a[1]] = a[2];
    els.push({ classes: (/class="([^"]*)"/.exec(m[0]) || ['', ''])[1].split(/\s+/), leaf: m[1], attrs });
  }
  return els;
}

const { prefix: PREFIX, controls, momentarySlots: slots, variantCounts } = readControlTable(ROOT);
const built = buildPage();

test('the engine table reads as thirty controls', () => {
  assert.equal(controls.size, 30);
});

test('every engine control but BPM has its control on the page, by the engine\'s path', () => {
  const onPage = new Set(pageElements(built).map((e) => e.leaf));
  // The rate switches are made by the script, one family a control.
  for (const m of read('panel', 'src', 'js', 'hardware.js').matchAll(/path: PATH\.(\w+),/g)) onPage.add(m[1]);
  const engine = [...controls.keys()].filter((k) => k !== 'BPM');
  assert.deepEqual([...onPage].sort(), engine.sort());
});

test('every page control has the engine\'s range, default, step and menu', () => {
  const els = pageElements(built);
  assert.ok(els.length >= 25, `found only ${els.length} controls in the built page`);
  for (const { leaf, attrs } of els) {
    const c = controls.get(leaf);
    assert.ok(c, `${leaf}: not in the engine's control table`);
    for (const [attr, key] of [['min', 'min'], ['max', 'max'], ['default', 'init'], ['step', 'step']]) {
      if (attrs[attr] !== undefined) assert.equal(Number(attrs[attr]), c[key], `${leaf}: data-${attr}`);
    }
    if (attrs.options !== undefined) {
      const options = attrs.options.split(',').map((s) => s.trim());
      assert.equal(options.length, c.max - c.min + 1, `${leaf}: data-options count`);
      if (c.menu) {
        // The page may shorten a name (the device list leaves the rates to its own column).
        options.forEach((o, i) => assert.ok(c.menu[i].replace(/ /g, '').startsWith(o.replace(/ /g, '')),
          `${leaf}: option ${i} "${o}" against the engine's "${c.menu[i]}"`));
      }
    }
  }
});

test('the momentary buttons are the engine\'s momentary controls', () => {
  const camel = (leaf) => leaf.toLowerCase().replace(/_(\w)/g, (_, ch) => ch.toUpperCase());
  const buttons = pageElements(built).filter((e) => e.classes.includes('sqr') || e.classes.includes('stop-btn')).map((e) => camel(e.leaf));
  assert.deepEqual(buttons.sort(), [...slots].sort());
});

test('the tape machines: a row of variants for each of the engine\'s machines, as many as it has sets', () => {
  const hardware = read('panel', 'src', 'js', 'hardware.js');
  const rows = [...hardware.matchAll(/^\s*\{ variants: \[([^\]]*)\], def: (\d+),/gm)]
    .map((m) => ({ variants: m[1].split(',').length, def: Number(m[2]) }));
  const names = controls.get('Tape_Machine').menu;
  assert.equal(rows.length, names.length);
  assert.equal(variantCounts.length, names.length);
  rows.forEach((r, i) => {
    assert.equal(r.variants, variantCounts[i], `${names[i]}: variants`);
    assert.ok(r.def < r.variants, `${names[i]}: default variant`);
  });
  assert.equal(Math.max(...variantCounts) - 1, controls.get('Tape_Variant').max, 'Tape Variant range');
});
