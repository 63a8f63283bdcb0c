// The build step's command line: what it writes, and how it refuses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync, existsSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT } from './lib.mjs';

const build = (script, args) => spawnSync(process.execPath, [script, ...args], { encoding: 'utf8' });

test('writes one finished page, creating folders, with every placeholder resolved', () => {
  const dir = mkdtempSync(join(tmpdir(), 'hlr-build-'));
  try {
    const out = join(dir, 'a', 'b', 'index.html');
    const r = build(join(ROOT, 'panel', 'build.mjs'), [out]);
    assert.equal(r.status, 0, r.stderr);
    const html = readFileSync(out, 'utf8');
    assert.doesNotMatch(html, /\{\{/);
    assert.match(html, /^<!DOCTYPE html>/);
    assert.deepEqual(readdirSync(join(dir, 'a', 'b')), ['index.html'], 'no temporary file left');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('refuses a wrong command line, a missing control table and a missing picture, writing nothing', () => {
  let r = build(join(ROOT, 'panel', 'build.mjs'), []);
  assert.equal(r.status, 2);
  assert.match(r.stderr, /usage: node panel\/build\.mjs <output-file>/);

  const dir = mkdtempSync(join(tmpdir(), 'hlr-build-'));
  try {
    const copy = join(dir, 'panel');
    for (const part of ['build.mjs', 'control-table.mjs', 'src', 'fonts']) cpSync(join(ROOT, 'panel', part), join(copy, part), { recursive: true });
    cpSync(join(ROOT, 'panel', 'art'), join(copy, 'art'), {
      recursive: true,
      filter: (src) => !src.includes('node_modules') && !src.endsWith('stop-button.webp'),
    });
    const out = join(dir, 'out', 'index.html');
    // Without the engine's control table there is nothing to take the controls from.
    r = build(join(copy, 'build.mjs'), [out]);
    assert.equal(r.status, 1);
    assert.match(r.stderr, /dsp\/Controls\.h/);
    assert.equal(existsSync(out), false);

    for (const file of [['Controls.h'], ['tables', 'TapeMachines.h']]) cpSync(join(ROOT, 'dsp', ...file), join(dir, 'dsp', ...file));
    r = build(join(copy, 'build.mjs'), [out]);
    assert.equal(r.status, 1);
    assert.match(r.stderr, /stop-button\.webp/);
    assert.equal(existsSync(out), false);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
