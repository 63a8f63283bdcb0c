// The two momentary buttons: the purple stretch key (128 x 256, up above pressed)
// and the red tape-stop bar (420 x 280, up above down). The page prints the stop
// bar's LED and text itself, so its face stays plain.
import { makeCanvas, ctxOf, rrect, rng } from './lib.js';

function speckle(x, x0, y0, w, h, seed, a = 0.05) {
  const r = rng(seed);
  for (let i = 0; i < (w * h) / 18; i++) {
    x.fillStyle = r() < 0.5 ? `rgba(255,255,255,${a})` : `rgba(0,0,0,${a})`;
    x.fillRect(x0 + r() * w, y0 + r() * h, 1, 1);
  }
}

function stretchKey(x, oy, pressed) {
  const s = 128;
  const inset = pressed ? 10 : 7;
  const drop = pressed ? 2 : 0;
  // bezel the key sits in
  rrect(x, 2, oy + 2, s - 4, s - 4, 18);
  const bz = x.createLinearGradient(0, oy, 0, oy + s);
  bz.addColorStop(0, '#0a060c');
  bz.addColorStop(1, '#2a1e30');
  x.fillStyle = bz;
  x.fill();
  // side wall of the key (visible below the face when raised)
  const kx = inset, ky = oy + inset + drop, kw = s - inset * 2, kh = s - inset * 2;
  rrect(x, kx, ky + (pressed ? 1 : 5), kw, kh, 14);
  x.fillStyle = pressed ? '#4a1f5c' : '#3a1648';
  x.fill();
  // key face
  const fh = kh - (pressed ? 1 : 5);
  rrect(x, kx, ky, kw, fh, 14);
  const g = x.createLinearGradient(kx, ky, kx + kw * 0.4, ky + fh);
  if (pressed) {
    g.addColorStop(0, '#d58ae8');
    g.addColorStop(1, '#8c3fae');
  } else {
    g.addColorStop(0, '#b872d0');
    g.addColorStop(1, '#6a2c86');
  }
  x.fillStyle = g;
  x.fill();
  x.save();
  rrect(x, kx, ky, kw, fh, 14);
  x.clip();
  if (pressed) {
    // backlight glowing through the translucent key
    const glow = x.createRadialGradient(64, ky + fh / 2, 4, 64, ky + fh / 2, kw * 0.62);
    glow.addColorStop(0, 'rgba(255,236,255,.95)');
    glow.addColorStop(0.35, 'rgba(240,170,255,.55)');
    glow.addColorStop(1, 'rgba(200,100,230,0)');
    x.fillStyle = glow;
    x.fillRect(kx, ky, kw, fh);
  }
  // soft dome highlight
  const hl = x.createLinearGradient(0, ky, 0, ky + fh * 0.5);
  hl.addColorStop(0, 'rgba(255,255,255,.35)');
  hl.addColorStop(1, 'rgba(255,255,255,0)');
  x.fillStyle = hl;
  rrect(x, kx + 6, ky + 4, kw - 12, fh * 0.45, 10);
  x.fill();
  speckle(x, kx, ky, kw, fh, pressed ? 5 : 6);
  x.restore();
  rrect(x, kx + 0.5, ky + 0.5, kw - 1, fh - 1, 14);
  x.strokeStyle = pressed ? 'rgba(255,220,255,.6)' : 'rgba(255,255,255,.28)';
  x.lineWidth = 1;
  x.stroke();
  // printed symbol: |<- ->|
  const cy = ky + fh / 2;
  x.save();
  x.strokeStyle = pressed ? '#ffffff' : 'rgba(40,10,52,.75)';
  x.fillStyle = x.strokeStyle;
  if (pressed) {
    x.shadowColor = 'rgba(255,255,255,.9)';
    x.shadowBlur = 8;
  }
  x.lineWidth = 5;
  x.lineCap = 'round';
  x.beginPath();
  x.moveTo(30, cy - 16);
  x.lineTo(30, cy + 16);
  x.moveTo(98, cy - 16);
  x.lineTo(98, cy + 16);
  x.moveTo(40, cy);
  x.lineTo(88, cy);
  x.stroke();
  for (const [tx, d] of [[40, 1], [88, -1]]) {
    x.beginPath();
    x.moveTo(tx, cy);
    x.lineTo(tx + 11 * d, cy - 9);
    x.lineTo(tx + 11 * d, cy + 9);
    x.closePath();
    x.fill();
  }
  x.restore();
}

export function stretchButton() {
  const c = makeCanvas(128, 256);
  const x = ctxOf(c);
  stretchKey(x, 0, false);
  stretchKey(x, 128, true);
  return c;
}

function stopBar(x, oy, down) {
  const w = 420, h = 140;
  // bezel
  rrect(x, 2, oy + 2, w - 4, h - 4, 26);
  const bz = x.createLinearGradient(0, oy, 0, oy + h);
  bz.addColorStop(0, '#060202');
  bz.addColorStop(1, '#2e1414');
  x.fillStyle = bz;
  x.fill();
  const inset = down ? 12 : 9;
  const kx = inset, ky = oy + inset + (down ? 3 : 0), kw = w - inset * 2, kh = h - inset * 2 - (down ? 3 : 0);
  const wall = down ? 2 : 8;
  rrect(x, kx, ky + wall, kw, kh - wall, 20);
  x.fillStyle = down ? '#5a0808' : '#4a0606';
  x.fill();
  const fh = kh - wall;
  rrect(x, kx, ky, kw, fh, 20);
  const g = x.createLinearGradient(0, ky, 0, ky + fh);
  if (down) {
    g.addColorStop(0, '#d81c1c');
    g.addColorStop(1, '#8a0a0a');
  } else {
    g.addColorStop(0, '#e23a32');
    g.addColorStop(0.55, '#b81818');
    g.addColorStop(1, '#7a0a0a');
  }
  x.fillStyle = g;
  x.fill();
  x.save();
  rrect(x, kx, ky, kw, fh, 20);
  x.clip();
  if (down) {
    const glow = x.createRadialGradient(w / 2, ky + fh / 2, 10, w / 2, ky + fh / 2, kw * 0.55);
    glow.addColorStop(0, 'rgba(255,150,130,.65)');
    glow.addColorStop(0.5, 'rgba(255,60,40,.25)');
    glow.addColorStop(1, 'rgba(255,0,0,0)');
    x.fillStyle = glow;
    x.fillRect(kx, ky, kw, fh);
    const ins = x.createLinearGradient(0, ky, 0, ky + 18);
    ins.addColorStop(0, 'rgba(0,0,0,.45)');
    ins.addColorStop(1, 'rgba(0,0,0,0)');
    x.fillStyle = ins;
    x.fillRect(kx, ky, kw, 18);
  } else {
    const hl = x.createLinearGradient(0, ky, 0, ky + fh * 0.5);
    hl.addColorStop(0, 'rgba(255,255,255,.45)');
    hl.addColorStop(1, 'rgba(255,255,255,0)');
    x.fillStyle = hl;
    rrect(x, kx + 10, ky + 5, kw - 20, fh * 0.42, 14);
    x.fill();
  }
  speckle(x, kx, ky, kw, fh, down ? 7 : 8, 0.04);
  x.restore();
  rrect(x, kx + 0.5, ky + 0.5, kw - 1, fh - 1, 20);
  x.strokeStyle = down ? 'rgba(255,160,150,.35)' : 'rgba(255,200,190,.4)';
  x.lineWidth = 1;
  x.stroke();
}

export function stopButton() {
  const c = makeCanvas(420, 280);
  const x = ctxOf(c);
  stopBar(x, 0, false);
  stopBar(x, 140, true);
  return c;
}
