// Terminal portrait: Mabel at 96 x 88 pixels with a small palette, shown 2x.
import { makeCanvas, ctxOf, drawSvg, hex } from './lib.js';
import { portraitSVG } from './mabel.js';

const PW = 96, PH = 88;

const PALETTE = ['#2a1a22', '#ffe3d1', '#f4bca5', '#231d30', '#4d4470', '#7a3f22', '#fffdf8', '#7d1f33', '#ff8a9a',
  '#f0b43c', '#c88a22', '#ff6b5a', '#2b2b33', '#ffd84a', '#ff4f6a', '#d8904a'].map(hex);

function nearest(r, g, b) {
  let best = 0, bd = Infinity;
  PALETTE.forEach(([pr, pg, pb], i) => {
    const d = 2 * (r - pr) ** 2 + 4 * (g - pg) ** 2 + 3 * (b - pb) ** 2;
    if (d < bd) { bd = d; best = i; }
  });
  return PALETTE[best];
}

export async function terminalPortrait() {
  const big = makeCanvas(384, 352);
  await drawSvg(ctxOf(big), portraitSVG(384, 352, { scale: 0.86, cx: 192, cy: 176 }), 0, 0);
  const small = makeCanvas(PW, PH);
  const s = ctxOf(small);
  s.imageSmoothingEnabled = true;
  s.imageSmoothingQuality = 'high';
  s.drawImage(big, 0, 0, PW, PH);
  const d = s.getImageData(0, 0, PW, PH);
  const solid = new Uint8Array(PW * PH);
  for (let i = 0; i < PW * PH; i++) {
    const o = i * 4;
    if (d.data[o + 3] < 110) { d.data[o + 3] = 0; continue; }
    const a = d.data[o + 3] / 255;
    const [r, g, b] = nearest(d.data[o] / a, d.data[o + 1] / a, d.data[o + 2] / a);
    d.data[o] = r; d.data[o + 1] = g; d.data[o + 2] = b; d.data[o + 3] = 255;
    solid[i] = 1;
  }
  // crisp dark outline round the silhouette
  const ink = PALETTE[0];
  for (let y = 0; y < PH; y++) {
    for (let x = 0; x < PW; x++) {
      const i = y * PW + x;
      if (solid[i]) continue;
      const n = (xx, yy) => xx >= 0 && yy >= 0 && xx < PW && yy < PH && solid[yy * PW + xx];
      if (n(x - 1, y) || n(x + 1, y) || n(x, y - 1) || n(x, y + 1)) {
        const o = i * 4;
        d.data[o] = ink[0]; d.data[o + 1] = ink[1]; d.data[o + 2] = ink[2]; d.data[o + 3] = 255;
      }
    }
  }
  s.putImageData(d, 0, 0);
  const out = makeCanvas(192, 176);
  const o = ctxOf(out);
  o.imageSmoothingEnabled = false;
  o.drawImage(small, 0, 0, 192, 176);
  return out;
}
