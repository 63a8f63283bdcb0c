// Knob strip: 100 frames of 128 x 128, min to max, pointer sweeping 300 degrees.
// Black knurled skirt, spun-aluminium cap, cream pointer line. The light is fixed
// top-left, so only the knurl and the pointer turn from frame to frame.
import { makeCanvas, ctxOf, rng, layer, discShadow } from './lib.js';

export const KNOB_FRAMES = 100;
export const KNOB_SWEEP = 300;
const S = 128;
const C = S / 2;

// Every round part of a frame shares the frame's centre.
function disc(x, r, fill) {
  x.beginPath();
  x.arc(C, C, r, 0, Math.PI * 2);
  x.fillStyle = fill;
  x.fill();
}

function ring(x, r, stroke, width) {
  x.beginPath();
  x.arc(C, C, r, 0, Math.PI * 2);
  x.strokeStyle = stroke;
  x.lineWidth = width;
  x.stroke();
}

function capLayer() {
  // Spun finish: concentric hairlines plus a conic sheen, drawn once.
  return layer(S, S, (x) => {
    const r = rng(77);
    const R = 40;
    x.save();
    x.beginPath();
    x.arc(C, C, R, 0, Math.PI * 2);
    x.clip();
    const base = x.createRadialGradient(C - 12, C - 14, 2, C, C, R);
    base.addColorStop(0, '#d9dcdf');
    base.addColorStop(0.7, '#a9adb2');
    base.addColorStop(1, '#7f8489');
    x.fillStyle = base;
    x.fillRect(0, 0, S, S);
    const cg = x.createConicGradient(-Math.PI / 4, C, C);
    const lobes = [
      [0, 0.0], [0.03, 0.2], [0.07, 0.45], [0.11, 0.2], [0.16, 0.0], [0.38, 0.0],
      [0.5, 0.0], [0.53, 0.12], [0.57, 0.3], [0.61, 0.12], [0.66, 0.0], [1, 0.0],
    ];
    for (const [p, a] of lobes) cg.addColorStop(p, `rgba(255,255,255,${a})`);
    x.fillStyle = cg;
    x.fillRect(0, 0, S, S);
    const cd = x.createConicGradient(Math.PI / 4, C, C);
    for (const [p, a] of [[0, 0], [0.22, 0], [0.31, 0.28], [0.40, 0], [0.72, 0], [0.81, 0.22], [0.90, 0], [1, 0]]) cd.addColorStop(p, `rgba(0,0,0,${a})`);
    x.fillStyle = cd;
    x.fillRect(0, 0, S, S);
    for (let rr = 1; rr < R; rr += 0.7) {
      const v = r();
      ring(x, rr, v > 0.5 ? `rgba(255,255,255,${(v - 0.5) * 0.08})` : `rgba(0,0,0,${(0.5 - v) * 0.08})`, 0.6);
    }
    // centre dimple from the lathe
    const dim = x.createRadialGradient(C, C, 0, C, C, 4);
    dim.addColorStop(0, 'rgba(0,0,0,.25)');
    dim.addColorStop(1, 'rgba(0,0,0,0)');
    x.fillStyle = dim;
    x.fillRect(C - 5, C - 5, 10, 10);
    x.restore();
    // bevelled rim of the cap
    const rim = x.createLinearGradient(C - R, C - R, C + R, C + R);
    rim.addColorStop(0, 'rgba(255,255,255,.85)');
    rim.addColorStop(0.5, 'rgba(120,120,120,.4)');
    rim.addColorStop(1, 'rgba(0,0,0,.8)');
    ring(x, R - 0.5, rim, 1.6);
  });
}

function drawFrame(x, angle, cap) {
  const R = 60; // skirt
  const light = (-135 * Math.PI) / 180; // light from top-left
  // Skirt body: dark anodised with a top-left highlight.
  const body = x.createRadialGradient(C - 18, C - 22, 6, C, C, R);
  body.addColorStop(0, '#4a4d52');
  body.addColorStop(0.6, '#25272b');
  body.addColorStop(1, '#0c0d0f');
  disc(x, R, body);
  // Knurl: 40 ridges on the outer band, each shaded by how it faces the light.
  const N = 56;
  for (let i = 0; i < N; i++) {
    const a0 = angle + (i / N) * Math.PI * 2;
    const a1 = a0 + (Math.PI * 2) / N * 0.5;
    const mid = (a0 + a1) / 2;
    const facing = Math.cos(mid - light);
    x.beginPath();
    x.arc(C, C, R - 0.5, a0, a1);
    x.arc(C, C, R - 9, a1, a0, true);
    x.closePath();
    const l = 0.10 + Math.max(0, facing) * 0.32;
    x.fillStyle = `rgba(255,255,255,${l.toFixed(3)})`;
    x.fill();
    x.beginPath();
    x.arc(C, C, R - 0.5, a1, a0 + (Math.PI * 2) / N);
    x.arc(C, C, R - 9, a0 + (Math.PI * 2) / N, a1, true);
    x.closePath();
    x.fillStyle = `rgba(0,0,0,${(0.25 + Math.max(0, -facing) * 0.3).toFixed(3)})`;
    x.fill();
  }
  // Shoulder between knurl and cap.
  const sh = x.createLinearGradient(C - 50, C - 50, C + 50, C + 50);
  sh.addColorStop(0, '#5b5f65');
  sh.addColorStop(0.45, '#23252a');
  sh.addColorStop(1, '#08090a');
  disc(x, R - 9, sh);
  ring(x, R - 9.5, 'rgba(0,0,0,.7)', 1);
  // Pointer notch on the skirt shoulder.
  x.save();
  x.translate(C, C);
  x.rotate(angle);
  x.fillStyle = '#f4ead8';
  x.beginPath();
  x.roundRect(-1.8, -(R - 10), 3.6, 7, 1.5);
  x.fill();
  x.restore();
  // Cap with its shadow on the shoulder.
  discShadow(x, C + 1.2, C + 2, 41, 'rgba(0,0,0,.55)', 1.5);
  x.drawImage(cap, 0, 0);
  // Engraved pointer line on the cap.
  x.save();
  x.translate(C, C);
  x.rotate(angle);
  x.lineCap = 'round';
  // the cut's shadow, then the paint filling it
  for (const [style, width, y0, y1] of [['rgba(0,0,0,.55)', 5.2, -12, -36], ['#f7efe0', 3.2, -12.5, -35.5]]) {
    x.strokeStyle = style;
    x.lineWidth = width;
    x.beginPath();
    x.moveTo(0, y0);
    x.lineTo(0, y1);
    x.stroke();
  }
  x.restore();
  // Outer edge definition.
  ring(x, R - 0.3, 'rgba(0,0,0,.85)', 1.2);
}

export function knobAngle(k) {
  return ((-KNOB_SWEEP / 2 + (KNOB_SWEEP * k) / (KNOB_FRAMES - 1)) * Math.PI) / 180;
}

export function knobFrame(k) {
  const cap = capLayer();
  return layer(S, S, (x) => drawFrame(x, knobAngle(k), cap));
}

export function knobStrip() {
  const cap = capLayer();
  const c = makeCanvas(S, S * KNOB_FRAMES);
  const x = ctxOf(c);
  for (let k = 0; k < KNOB_FRAMES; k++) {
    x.save();
    x.translate(0, k * S);
    x.beginPath();
    x.rect(0, 0, S, S);
    x.clip();
    drawFrame(x, knobAngle(k), cap);
    x.restore();
  }
  return c;
}
