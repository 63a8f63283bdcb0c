// Which drawing makes which file, plus the alignment previews.
import { makeCanvas, ctxOf, loadImage } from './lib.js';
import { KNOBS, FACE_BOX, W, H, FLOOR_Y } from './layout.js';
import { knobStrip } from './knob.js';
import { drawFaceplate } from './faceplate.js';
import { catSheet } from './cat.js';
import { faceOverlay } from './faces.js';
import { stretchButton, stopButton } from './buttons.js';
import { splash } from './splash.js';
import { terminalPortrait } from './terminal.js';

export const PICTURES = {
  'faceplate.jpg': async () => drawFaceplate(),
  'knob-strip.png': async () => knobStrip(),
  'stretch-button.png': async () => stretchButton(),
  'stop-button.png': async () => stopButton(),
  'cat-idle.png': async () => catSheet('idle'),
  'cat-walk.png': async () => catSheet('walk'),
  'cat-idle2.png': async () => catSheet('idle2'),
  'splash.jpg': async () => splash(),
  'face-bun.png': async () => faceOverlay('face-bun'),
  'face-smile.png': async () => faceOverlay('face-smile'),
  'face-grin.png': async () => faceOverlay('face-grin'),
  'face-stop.png': async () => faceOverlay('face-stop'),
  'face-mute.png': async () => faceOverlay('face-mute'),
  'terminal.png': async () => terminalPortrait(),
};

const HEART = 'M1 0h2v1h1V0h2v1h1v2H6v1H5v1H4v1H3V5H2V4H1V3H0V1h1z';

// Previews read the committed files (as data URLs), so they show what ships.
export async function renderPreviews(files) {
  const img = {};
  for (const [n, url] of Object.entries(files)) img[n] = await loadImage(url);
  const out = {};

  // 1. A mock of the stage: controls' pictures at their places, cat on the floor.
  const st = makeCanvas(W, H);
  const s = ctxOf(st);
  s.drawImage(img['faceplate.jpg'], 0, 0);
  KNOBS.forEach((k, i) => {
    const f = [0, 50, 99][i % 3];
    s.drawImage(img['knob-strip.png'], 0, f * 128, 128, 128, k.x - k.s / 2, k.y - k.s / 2, k.s, k.s);
  });
  s.drawImage(img['stretch-button.png'], 0, 0, 128, 128, 1074 - 79, 1151 - 79, 158, 158);
  s.drawImage(img['stop-button.png'], 0, 0, 420, 140, 1758 - 196, 1148 - 64.5, 392, 129);
  const catW = 168 * 1.125;
  s.imageSmoothingEnabled = false;
  s.drawImage(img['cat-idle.png'], 0, 0, 168, 168, 2513 - (catW - 168) / 2, FLOOR_Y - catW, catW, catW);
  s.drawImage(img['cat-walk.png'], 168 * 3, 0, 168, 168, 2415 - (catW - 168) / 2, FLOOR_Y - catW, catW, catW);
  s.imageSmoothingEnabled = true;
  for (let i = 0; i < 5; i++) {
    s.save();
    s.translate(2555 - 121 + i * 50, 563 - 18);
    s.scale(6, 6);
    s.fillStyle = ['#3fd650', '#3fd650', '#ffd23f', '#ff8a3f', '#ff3f3f'][i];
    s.fill(new Path2D(HEART));
    s.restore();
  }
  s.strokeStyle = 'rgba(0,255,255,.8)';
  s.lineWidth = 2;
  s.strokeRect(1038, 30, 710, 245); // title hit area
  s.beginPath();
  for (const [px, py] of [[0, 157], [307, 0], [423, 194], [110, 370]]) s.lineTo(1395 + px, 398 + py);
  s.closePath();
  s.stroke();
  s.strokeRect(84, 425, 632, 1000); // device list
  s.strokeRect(FACE_BOX.x, FACE_BOX.y, FACE_BOX.w, FACE_BOX.h);
  s.strokeRect(1407 - 240, 1496, 480, 30); // maker line
  out['stage.png'] = st.toDataURL('image/png');

  // 2. Every face overlay on the faceplate's head, alone and over the bun.
  const names = ['face-smile.png', 'face-grin.png', 'face-stop.png', 'face-mute.png'];
  const cw = FACE_BOX.w / 2, ch = FACE_BOX.h / 2;
  const fc = makeCanvas(cw * 5, ch * 2);
  const f = ctxOf(fc);
  const cell = (col, row, layers) => {
    f.save();
    f.translate(col * cw, row * ch);
    f.scale(0.5, 0.5);
    f.drawImage(img['faceplate.jpg'], FACE_BOX.x, 0, FACE_BOX.w, FACE_BOX.h, 0, 0, FACE_BOX.w, FACE_BOX.h);
    for (const l of layers) f.drawImage(img[l], 0, 0);
    f.restore();
  };
  cell(0, 0, []);
  cell(0, 1, ['face-bun.png']);
  names.forEach((n, i) => { cell(i + 1, 0, [n]); cell(i + 1, 1, ['face-bun.png', n]); });
  out['faces.png'] = fc.toDataURL('image/png');

  // 3. Parts: knob frames 0/50/99, both button states, first frame of each cat sheet, terminal.
  const pc = makeCanvas(1400, 420);
  const p = ctxOf(pc);
  p.fillStyle = '#1d3b5c';
  p.fillRect(0, 0, 1400, 420);
  [0, 50, 99].forEach((k, i) => p.drawImage(img['knob-strip.png'], 0, k * 128, 128, 128, 10 + i * 140, 10, 128, 128));
  p.drawImage(img['stretch-button.png'], 0, 0, 128, 128, 440, 10, 128, 128);
  p.drawImage(img['stretch-button.png'], 0, 128, 128, 128, 580, 10, 128, 128);
  p.drawImage(img['stop-button.png'], 0, 0, 420, 140, 10, 150, 420, 140);
  p.drawImage(img['stop-button.png'], 0, 140, 420, 140, 440, 150, 420, 140);
  p.imageSmoothingEnabled = false;
  ['cat-idle.png', 'cat-walk.png', 'cat-idle2.png'].forEach((n, i) => p.drawImage(img[n], 0, 0, 168, 168, 880 + i * 170, 10, 168, 168));
  p.fillStyle = '#000';
  p.fillRect(880, 200, 500, 210);
  p.drawImage(img['terminal.png'], 890, 210);
  p.drawImage(img['splash.jpg'], 1100, 205, 573 * 0.33, 621 * 0.33);
  out['parts.png'] = pc.toDataURL('image/png');
  return out;
}
