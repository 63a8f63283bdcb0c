// Which drawing makes which file, plus the alignment previews.
import { knobStrip } from './knob.js';
import { drawFaceplate } from './faceplate.js';
import { catSheet } from './cat.js';

export const PICTURES = {
  'faceplate.jpg': async () => drawFaceplate(),
  'knob-strip.png': async () => knobStrip(),
  'cat-idle.png': async () => catSheet('idle'),
  'cat-walk.png': async () => catSheet('walk'),
  'cat-idle2.png': async () => catSheet('idle2'),
};

export async function renderPreviews(files) {
  return {};
}
