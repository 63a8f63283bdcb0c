// The page against the engine's control table (dsp/Controls.h) and machine list
// (dsp/tables/TapeMachines.h): every path, range, default, step and menu the page
// holds must be the engine's. A difference fails with the entry named.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT } from './lib.mjs';

const read = (...parts) => readFileSync(join(ROOT, ...parts), 'utf8');

// The control table's entries, string literals joined as the compiler joins them.
function engineControls() {
  const source = read('dsp', 'Controls.h').replace(/"\s*\n\s*"/g, '');
  const table = source.slice(source.indexOf('controlTable[numControls] = {'));
  const entry = /\{ "([^"]+)", ControlKind::(\w+), &Controls::\w+, ([-0-9.]+)f, ([-0-9.]+)f, ([-0-9.]+)f, ([-0-9.]+)f,\s*(\{.*?\})\s*\},?\n/gs;
  const controls = new Map();
  for (const m of table.matchAll(entry)) {
    const [, label, kind, init, min, max, step, decl] = m;
    const menu = /"style", "menu\{(.*?)\}"/.exec(decl);
    controls.set(label.replace(/[ /#*,?[\]{}()]/g, '_'), {
      label, kind, init: Number(init), min: Number(min), max: Number(max), step: Number(step),
      menu: menu ? menu[1].split(';').map((e) => /^'(.*)':\d+$/.exec(e)[1]) : null,
    });
  }
  const momentary = [...source.matchAll(/momentaryControls\[\] = \{([^}]*)\}/g)][0][1];
  const slots = [...momentary.matchAll(/&Controls::(\w+)/g)].map((m) => m[1]);
  return { controls, slots };
}

function pageElements() {
  const html = read('panel', 'src', 'index.html');
  const els = [];
  for (const m of html.matchAll(/<div class="([^"]*)"[^>]*?data-param="\/HollowmereLoopReviver\/(\w+)"([^>]*)>/gs)) {
    const attrs = {};
    for (const a of (m[0]).matchAll(/data-(\w+)="([^"]*)"/g)) attrs[a[1]] = a[2];
    els.push({ classes: m[1].split(/\s+/), leaf: m[2], attrs });
  }
  return els;
}

const { controls, slots } = engineControls();

test('the engine table reads as thirty controls', () => {
  assert.equal(controls.size, 30);
});

test('the page registers every engine control but BPM, by the engine\'s path', () => {
  const registry = read('panel', 'src', 'js', 'registry.js');
  const list = /\[([^\]]*)\]\.forEach\(\(leaf\)/s.exec(registry)[1];
  const leaves = [...list.matchAll(/'(\w+)'/g)].map((m) => m[1]).sort();
  const engine = [...controls.keys()].filter((k) => k !== 'BPM').sort();
  assert.deepEqual(leaves, engine);
});

test('every page control has the engine\'s range, default, step and menu', () => {
  const els = pageElements();
  assert.ok(els.length >= 25, `found only ${els.length} controls in index.html`);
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
  const buttons = pageElements().filter((e) => e.classes.includes('sqr') || e.classes.includes('stop-btn')).map((e) => camel(e.leaf));
  assert.deepEqual(buttons.sort(), [...slots].sort());
});

test('the tape machines: the engine\'s names, and as many variants as it has sets', () => {
  const hardware = read('panel', 'src', 'js', 'hardware.js');
  const mach = [...hardware.matchAll(/\{ name: '([^']+)', variants: \[([^\]]*)\]/g)]
    .map((m) => ({ name: m[1], variants: m[2].split(',').length }));
  const machines = read('dsp', 'tables', 'TapeMachines.h');
  const sets = [...machines.matchAll(/^\s*\{ (\d+), (\d+) \},/gm)].map((m) => Number(m[2]));
  const names = controls.get('Tape_Machine').menu;
  assert.equal(mach.length, names.length);
  assert.equal(sets.length, names.length);
  mach.forEach((m, i) => {
    assert.equal(m.name, names[i], `machine ${i}`);
    assert.equal(m.variants, sets[i], `${m.name}: variants`);
  });
  assert.equal(Math.max(...sets) - 1, controls.get('Tape_Variant').max, 'Tape Variant range');
});
