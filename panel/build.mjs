#!/usr/bin/env node
// Builds the finished panel: one index.html with style, script, font and
// every picture inlined, so the web view never has to fetch anything.
//
//   node panel/build.mjs <output-file>
//
// Node built-ins only: this runs inside the CMake build, offline.
import { readFileSync, writeFileSync, mkdirSync, renameSync } from 'node:fs';
import { dirname, join, resolve, extname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { KNOBS } from './art/src/layout.js';
import { readControlTable } from './control-table.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const SRC = join(here, 'src');

// Page parts, concatenated in this order inside one strict-mode IIFE.
// Later parts use what earlier ones define; boot.js wires everything.
const SCRIPTS = ['registry.js', 'controls.js', 'hardware.js', 'decor.js', 'boot.js'];

const MIME = {
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.webp': 'image/webp',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
};

function fail(msg) {
  process.stderr.write(`panel build: ${msg}\n`);
  process.exit(1);
}

function dataUri(file) {
  const type = MIME[extname(file).toLowerCase()];
  if (!type) fail(`no MIME type known for ${file}`);
  let bytes;
  try {
    bytes = readFileSync(file);
  } catch (e) {
    fail(`cannot read ${file}: ${e.message}`);
  }
  return `data:${type};base64,${bytes.toString('base64')}`;
}

function read(file) {
  try {
    return readFileSync(file, 'utf8');
  } catch (e) {
    fail(`cannot read ${file}: ${e.message}`);
  }
}

// The engine's controls as the page script sees them: name -> range, default, step and menu.
function controlTableScript(prefix, controls) {
  const table = Object.fromEntries([...controls].map(([leaf, c]) => [leaf, { min: c.min, max: c.max, init: c.init, step: c.step, ...(c.menu ? { menu: c.menu } : {}) }]));
  return `// ---- made from the engine's control table\nconst PREFIX = ${JSON.stringify(prefix)};\n`
    + `const CONTROL_TABLE = ${JSON.stringify(table)};\n`;
}

export function buildPage() {
  let prefix, controls;
  try {
    ({ prefix, controls } = readControlTable(join(here, '..')));
  } catch (e) {
    fail(e.message);
  }
  const css = read(join(SRC, 'style.css'));
  const js = controlTableScript(prefix, controls) + SCRIPTS.map((f) => `// ---- ${f}\n${read(join(SRC, 'js', f))}`).join('\n');
  const script = `(function () {\n'use strict';\n${js}\n})();`;
  if (/<\/script/i.test(script)) fail('a script part contains "</script", which would end the inline block early');
  if (/<\/style/i.test(css)) fail('the style sheet contains "</style"');

  let html = read(join(SRC, 'index.html'));
  // Knobs, their labels and readouts sit where the faceplate art has their wells.
  html = html.replace(/\{\{knob(-label|-readout)?:(\w+)\}\}/g, (_, part, param) => {
    const k = KNOBS.find((knob) => knob.param === param);
    if (!k) fail(`no knob for ${param} in art/src/layout.js`);
    if (part === '-label') return `left:${k.x}px;top:${k.ly}px`;
    if (part === '-readout') return `left:${k.x}px;top:${k.ry}px`;
    return `left:${k.x}px;top:${k.y}px;width:${k.s}px;height:${k.s}px`;
  });
  // Each control's path, range and default (and a knob's step) are the engine's.
  html = html.replace(/\{\{control(\+step)?:(\w+)\}\}/g, (_, withStep, leaf) => {
    const c = controls.get(leaf);
    if (!c) fail(`no control ${leaf} in the engine's control table`);
    const attrs = `data-param="${prefix}${leaf}" data-min="${c.min}" data-max="${c.max}" data-default="${c.init}"`;
    return withStep ? `${attrs} data-step="${c.step}"` : attrs;
  });
  html = html.replace(/\{\{path:(\w+)\}\}/g, (_, leaf) => {
    if (!controls.has(leaf)) fail(`no control ${leaf} in the engine's control table`);
    return prefix + leaf;
  });
  // Function replacers: the inlined text may itself contain "$&" and friends.
  html = html.replace('{{style}}', () => css).replace('{{script}}', () => script);

  const cache = new Map();
  html = html.replace(/\{\{(art|font):([A-Za-z0-9._-]+)\}\}/g, (_, kind, name) => {
    const key = `${kind}:${name}`;
    if (!cache.has(key)) cache.set(key, dataUri(join(here, kind === 'art' ? 'art' : 'fonts', name)));
    return cache.get(key);
  });
  const left = html.match(/\{\{[^}]*\}\}/);
  if (left) fail(`unresolved placeholder ${left[0]}`);
  return html;
}

function main() {
  const out = process.argv[2];
  if (!out || process.argv.length > 3) {
    process.stderr.write('usage: node panel/build.mjs <output-file>\n');
    process.exit(2);
  }
  const html = buildPage();
  const target = resolve(out);
  mkdirSync(dirname(target), { recursive: true });
  // Write beside the target and rename, so a half-written page is never embedded.
  const tmp = `${target}.tmp-${process.pid}`;
  writeFileSync(tmp, html);
  renameSync(tmp, target);
}

if (resolve(process.argv[1] || '') === fileURLToPath(import.meta.url)) main();
