// Reads the engine's control table (dsp/Controls.h), with its path prefix, and machine list
// (dsp/tables/TapeMachines.h).
// The page build writes every control's path, range, default and step from it, and the page tests
// check what the page still says in its own words (menu labels, momentary buttons) against it.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

function fail(msg) {
  throw new Error(`control table: ${msg}`);
}

// A control's path is /<controlGroup>/ and its name with the characters hosts treat specially as _
// (the plug-in's PathBuilder); the editor tests catch a page whose paths the plug-in does not know.
export function leafOf(label) {
  return label.replace(/[ /#*,?[\]{}()]/g, '_');
}

export function readControlTable(root) {
  const read = (...parts) => readFileSync(join(root, ...parts), 'utf8');
  // String literals joined as the compiler joins them.
  const source = read('dsp', 'Controls.h').replace(/"\s*\n\s*"/g, '');
  const start = source.indexOf('controlTable[numControls] = {');
  if (start < 0) fail('no controlTable in dsp/Controls.h');
  const entry = /\{ "([^"]+)", ControlKind::(\w+), &Controls::(\w+), ([-0-9.]+)f, ([-0-9.]+)f, ([-0-9.]+)f, ([-0-9.]+)f,\s*(\{.*?\})\s*\},?\n/gs;
  const controls = new Map();
  for (const m of source.slice(start).matchAll(entry)) {
    const [, label, kind, slot, init, min, max, step, decl] = m;
    const menu = /"style", "menu\{(.*?)\}"/.exec(decl);
    controls.set(leafOf(label), {
      label, kind, slot, init: Number(init), min: Number(min), max: Number(max), step: Number(step),
      menu: menu ? menu[1].split(';').map((e) => /^'(.*)':\d+$/.exec(e)[1]) : null,
    });
  }
  const declared = /numControls = (\d+)/.exec(source);
  if (!declared || Number(declared[1]) !== controls.size)
    fail(`read ${controls.size} entries, the table declares ${declared ? declared[1] : 'no count'}`);

  const group = /controlGroup = "([^"]+)"/.exec(source);
  if (!group) fail('no controlGroup in dsp/Controls.h');
  const prefix = `/${group[1]}/`;

  const momentary = /momentaryControls\[\] = \{([^}]*)\}/.exec(source);
  if (!momentary) fail('no momentaryControls in dsp/Controls.h');
  const momentarySlots = [...momentary[1].matchAll(/&Controls::(\w+)/g)].map((m) => m[1]);

  const machines = read('dsp', 'tables', 'TapeMachines.h');
  const variantCounts = [...machines.matchAll(/^\s*\{ (\d+), (\d+) \},/gm)].map((m) => Number(m[2]));
  return { prefix, controls, momentarySlots, variantCounts };
}
