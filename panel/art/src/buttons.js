// The two momentary buttons: the purple stretch key (128 x 256, up above pressed)
// and the red tape-stop bar (420 x 280, up above down). The page prints the stop
// bar's LED and text itself, so its face stays plain.
import { makeCanvas, ctxOf, rrect, rng, linear } from './lib.js';

function speckle(x, x0, y0, w, h, seed, a = 0.05) {
  const r = rng(seed);
  for (let i = 0; i < (w * h) / 18; i++) {
    x.fillStyle = r() < 0.5 ? `rgba(255,255,255,${a})` : `rgba(0,0,0,${a})`;
    x.fillRect(x0 + r() * w, y0 + r() * h, 1, 1);
  }
}

function bezel(x, oy, w, h, r, top, bottom) {
  rrect(x, 2, oy + 2, w - 4, h - 4, r);
  x.fillStyle = linear(x, 0, oy, 0, oy + h, [[0, top], [1, bottom]]);
  x.fill();
}

// A key's face: body colour, then its lighting clipped to the face, speckle
// and a thin rim. `light` paints inside the clip.
function keyFace(x, kx, ky, kw, fh, r, body, light, speck, rim) {
  rrect(x, kx, ky, kw, fh, r);
  x.fillStyle = body;
  x.fill();
  x.save();
  rrect(x, kx, ky, kw, fh, r);
  x.clip();
  light();
  speckle(x, kx, ky, kw, fh, ...speck);
  x.restore();
  rrect(x, kx + 0.5, ky + 0.5, kw - 1, fh - 1, r);
  x.strokeStyle = rim;
  x.lineWidth = 1;
  x.stroke();
}

function backlight(x, cx, kx, ky, kw, fh, r0, r1, stops) {
  const glow = x.createRadialGradient(cx, ky + fh / 2, r0, cx, ky + fh / 2, r1);
  for (const [t, c] of stops) glow.addColorStop(t, c);
  x.fillStyle = glow;
  x.fillRect(kx, ky, kw, fh);
}

function dome(x, ky, fh, alpha, hx, hy, hw, hh, r) {
  x.fillStyle = linear(x, 0, ky, 0, ky + fh * 0.5, [[0, `rgba(255,255,255,${alpha})`], [1, 'rgba(255,255,255,0)']]);
  rrect(x, hx, hy, hw, hh, r);
  x.fill();
}

function stretchKey(x, oy, pressed) {
  const s = 128;
  const inset = pressed ? 10 : 7;
  const drop = pressed ? 2 : 0;
  bezel(x, oy, s, s, 18, '#0a060c', '#2a1e30');
  // side wall of the key (visible below the face when raised)
  const kx = inset, ky = oy + inset + drop, kw = s - inset * 2, kh = s - inset * 2;
  rrect(x, kx, ky + (pressed ? 1 : 5), kw, kh, 14);
  x.fillStyle = pressed ? '#4a1f5c' : '#3a1648';
  x.fill();
  // key face
  const fh = kh - (pressed ? 1 : 5);
  const body = linear(x, kx, ky, kx + kw * 0.4, ky + fh, pressed ? [[0, '#d58ae8'], [1, '#8c3fae']] : [[0, '#b872d0'], [1, '#6a2c86']]);
  keyFace(x, kx, ky, kw, fh, 14, body, () => {
    // backlight glowing through the translucent key
    if (pressed) backlight(x, 64, kx, ky, kw, fh, 4, kw * 0.62, [[0, 'rgba(255,236,255,.95)'], [0.35, 'rgba(240,170,255,.55)'], [1, 'rgba(200,100,230,0)']]);
    dome(x, ky, fh, 0.35, kx + 6, ky + 4, kw - 12, fh * 0.45, 10);
  }, [pressed ? 5 : 6], pressed ? 'rgba(255,220,255,.6)' : 'rgba(255,255,255,.28)');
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

// The page swaps to the lower half for the pressed state.
function upAndDown(w, h, draw) {
  const c = makeCanvas(w, h * 2);
  const x = ctxOf(c);
  draw(x, 0, false);
  draw(x, h, true);
  return c;
}

export function stretchButton() {
  return upAndDown(128, 128, stretchKey);
}

function stopBar(x, oy, down) {
  const w = 420, h = 140;
  bezel(x, oy, w, h, 26, '#060202', '#2e1414');
  const inset = down ? 12 : 9;
  const kx = inset, ky = oy + inset + (down ? 3 : 0), kw = w - inset * 2, kh = h - inset * 2 - (down ? 3 : 0);
  const wall = down ? 2 : 8;
  rrect(x, kx, ky + wall, kw, kh - wall, 20);
  x.fillStyle = down ? '#5a0808' : '#4a0606';
  x.fill();
  const fh = kh - wall;
  const body = linear(x, 0, ky, 0, ky + fh, down ? [[0, '#d81c1c'], [1, '#8a0a0a']] : [[0, '#e23a32'], [0.55, '#b81818'], [1, '#7a0a0a']]);
  keyFace(x, kx, ky, kw, fh, 20, body, () => {
    if (down) {
      backlight(x, w / 2, kx, ky, kw, fh, 10, kw * 0.55, [[0, 'rgba(255,150,130,.65)'], [0.5, 'rgba(255,60,40,.25)'], [1, 'rgba(255,0,0,0)']]);
      // pressed in: the bezel's lip shades the top of the face
      x.fillStyle = linear(x, 0, ky, 0, ky + 18, [[0, 'rgba(0,0,0,.45)'], [1, 'rgba(0,0,0,0)']]);
      x.fillRect(kx, ky, kw, 18);
    } else {
      dome(x, ky, fh, 0.45, kx + 10, ky + 5, kw - 20, fh * 0.42, 14);
    }
  }, [down ? 7 : 8, 0.04], down ? 'rgba(255,160,150,.35)' : 'rgba(255,200,190,.4)');
}

export function stopButton() {
  return upAndDown(420, 140, stopBar);
}
