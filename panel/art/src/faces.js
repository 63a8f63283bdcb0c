// Face overlays: each is cut from a faceplate drawn with that expression, keeping
// only the pixels that differ from the plain faceplate (grown a little and
// feathered), so they sit exactly on the painted head at the top-right corner.
import { makeCanvas, ctxOf } from './lib.js';
import { FACE_BOX } from './layout.js';
import { drawFaceplate } from './faceplate.js';

export const FACE_VARIANTS = {
  'face-bun': { bun: true },
  'face-smile': { expr: 'smile' },
  'face-grin': { expr: 'grin' },
  'face-stop': { expr: 'stop' },
  'face-mute': { expr: 'mute' },
};

function crop(canvas) {
  const { x, y, w, h } = FACE_BOX;
  const c = makeCanvas(w, h);
  ctxOf(c).drawImage(canvas, x, y, w, h, 0, 0, w, h);
  return c;
}

let basePixels = null;

export async function faceOverlay(name, { grow = 3, feather = 1.2 } = {}) {
  const { w, h } = FACE_BOX;
  if (!basePixels) basePixels = ctxOf(crop(await drawFaceplate())).getImageData(0, 0, w, h).data;
  const variant = crop(await drawFaceplate(FACE_VARIANTS[name]));
  const vctx = ctxOf(variant);
  const v = vctx.getImageData(0, 0, w, h);
  const mask = new Uint8Array(w * h);
  for (let i = 0; i < w * h; i++) {
    const o = i * 4;
    const d = Math.max(Math.abs(v.data[o] - basePixels[o]), Math.abs(v.data[o + 1] - basePixels[o + 1]), Math.abs(v.data[o + 2] - basePixels[o + 2]));
    mask[i] = d > 3 ? 255 : 0;
  }
  // grow the mask so antialiased edges come along whole
  const grown = new Uint8Array(w * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if (!mask[y * w + x]) continue;
      for (let dy = -grow; dy <= grow; dy++) {
        for (let dx = -grow; dx <= grow; dx++) {
          const xx = x + dx, yy = y + dy;
          if (xx >= 0 && yy >= 0 && xx < w && yy < h) grown[yy * w + xx] = 255;
        }
      }
    }
  }
  const m = makeCanvas(w, h);
  const mctx = ctxOf(m);
  const md = mctx.createImageData(w, h);
  for (let i = 0; i < w * h; i++) md.data[i * 4 + 3] = grown[i];
  mctx.putImageData(md, 0, 0);
  const soft = makeCanvas(w, h);
  const sctx = ctxOf(soft);
  sctx.filter = `blur(${feather}px)`;
  sctx.drawImage(m, 0, 0);
  const out = makeCanvas(w, h);
  const o = ctxOf(out);
  o.drawImage(soft, 0, 0);
  o.globalCompositeOperation = 'source-in';
  o.drawImage(variant, 0, 0);
  return out;
}
