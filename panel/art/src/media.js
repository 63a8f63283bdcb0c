// The props lying on the faceplate: a 3.5" floppy on the sampler bay and a
// cassette labelled MABEL on the tape bay (filling the page's cassette outline).
import { layer, rrect, dropShadow, rng, linear } from './lib.js';
import { W, H } from './layout.js';

function placed(ctx, cx, cy, angle, w, h, draw, shadow = [8, 14, 12]) {
  const sil = layer(W, H, (s) => {
    s.translate(cx, cy);
    s.rotate(angle);
    s.translate(-w / 2, -h / 2);
    draw(s, true);
  });
  dropShadow(ctx, sil, shadow[0], shadow[1], shadow[2], 'rgba(0,0,0,.7)');
  ctx.save();
  ctx.translate(cx, cy);
  ctx.rotate(angle);
  ctx.translate(-w / 2, -h / 2);
  draw(ctx, false);
  ctx.restore();
}

// Lit from the top left, like everything else on the faceplate.
function body(p, w, h, light, dark, edge, width) {
  p.fillStyle = linear(p, 0, 0, w, h, [[0, light], [1, dark]]);
  p.fill();
  p.lineWidth = width;
  p.strokeStyle = edge;
  p.stroke();
}

function gloss(p, x1, h, fade) {
  p.fillStyle = linear(p, 0, 0, x1, h, [[0, 'rgba(255,255,255,.16)'], [fade, 'rgba(255,255,255,0)']]);
  p.fill();
}

export function floppyShape(x, w, h) {
  const c = w * 0.06;
  x.beginPath();
  x.moveTo(6, 0);
  x.lineTo(w - c, 0);
  x.lineTo(w, c);
  x.lineTo(w, h - 6);
  x.quadraticCurveTo(w, h, w - 6, h);
  x.lineTo(6, h);
  x.quadraticCurveTo(0, h, 0, h - 6);
  x.lineTo(0, 6);
  x.quadraticCurveTo(0, 0, 6, 0);
  x.closePath();
}

export function drawFloppyAt(x, cx, cy, angle, w, label = 'BREAKS VOL.3') {
  const h = w * (94 / 90);
  placed(x, cx, cy, angle, w, h, (p, sil) => {
    floppyShape(p, w, h);
    if (sil) { p.fillStyle = '#000'; p.fill(); return; }
    body(p, w, h, '#34506e', '#1a2a3e', 'rgba(0,0,0,.8)', 1.5);
    // moulded ribs along the bottom edge
    p.fillStyle = 'rgba(255,255,255,.06)';
    for (let i = 0; i < 6; i++) p.fillRect(w * 0.12 + i * w * 0.02, h * 0.955, w * 0.01, h * 0.03);
    // metal shutter
    const sx = w * 0.25, sw = w * 0.52, sh = h * 0.34;
    const m = p.createLinearGradient(sx, 0, sx + sw, 0);
    m.addColorStop(0, '#c9ccd0');
    m.addColorStop(0.4, '#f2f3f5');
    m.addColorStop(0.6, '#b4b8bd');
    m.addColorStop(1, '#d8dadd');
    p.fillStyle = m;
    p.fillRect(sx, 0, sw, sh);
    p.fillStyle = 'rgba(0,0,0,.35)';
    p.fillRect(sx, sh - 1.5, sw, 1.5);
    p.fillStyle = '#2a3440';
    rrect(p, sx + sw * 0.62, sh * 0.16, sw * 0.18, sh * 0.68, 2);
    p.fill();
    // label
    const lx = w * 0.1, ly = h * 0.45, lw = w * 0.8, lh = h * 0.5;
    p.fillStyle = '#f6f0e2';
    rrect(p, lx, ly, lw, lh, 4);
    p.fill();
    p.fillStyle = '#ff6b8a';
    p.fillRect(lx, ly, lw, lh * 0.16);
    p.strokeStyle = 'rgba(80,110,160,.35)';
    p.lineWidth = 1;
    for (let i = 1; i < 5; i++) {
      p.beginPath();
      p.moveTo(lx + 6, ly + lh * 0.16 + i * lh * 0.16);
      p.lineTo(lx + lw - 6, ly + lh * 0.16 + i * lh * 0.16);
      p.stroke();
    }
    p.fillStyle = '#1b2b70';
    p.font = `${Math.round(w * 0.1)}px Lobster`;
    p.textAlign = 'center';
    p.fillText(label, lx + lw / 2, ly + lh * 0.55);
    p.font = `${Math.round(w * 0.07)}px Lobster`;
    p.fillText('amen + think + funky', lx + lw / 2, ly + lh * 0.84);
    // write-protect window and the density hole
    p.fillStyle = '#0b0f16';
    p.fillRect(w * 0.04, h * 0.86, w * 0.06, w * 0.06);
    p.fillRect(w * 0.9, h * 0.86, w * 0.06, w * 0.06);
    // sheen
    floppyShape(p, w, h);
    gloss(p, w * 0.6, h, 0.5);
  });
}

export async function drawFloppy(x) {
  drawFloppyAt(x, 606, 306, 0.16, 158);
}

export function drawCassetteAt(x, cx, cy, angle, w, name = 'MABEL') {
  const h = w * 0.65;
  const r = rng(404);
  placed(x, cx, cy, angle, w, h, (p, sil) => {
    rrect(p, 0, 0, w, h, w * 0.03);
    if (sil) { p.fillStyle = '#000'; p.fill(); return; }
    // smoky translucent shell
    body(p, w, h, '#3b3840', '#19171c', '#07060a', 2);
    // raised rim
    rrect(p, w * 0.02, h * 0.03, w * 0.96, h * 0.94, w * 0.025);
    p.strokeStyle = 'rgba(255,255,255,.08)';
    p.lineWidth = 1.5;
    p.stroke();
    // label
    const lx = w * 0.07, ly = h * 0.09, lw = w * 0.86, lh = h * 0.62;
    p.fillStyle = '#f4ead8';
    rrect(p, lx, ly, lw, lh, 6);
    p.fill();
    // stripes across the label
    const bands = ['#ff5a5a', '#ff9f43', '#ffd866'];
    bands.forEach((c, i) => {
      p.fillStyle = c;
      p.fillRect(lx, ly + lh * (0.62 + i * 0.09), lw, lh * 0.09);
    });
    // name in marker
    p.save();
    p.fillStyle = '#1a1424';
    p.font = `${Math.round(h * 0.22)}px Lobster`;
    p.textAlign = 'left';
    p.translate(lx + lw * 0.07, ly + lh * 0.32);
    p.rotate(-0.04);
    p.fillText(name, 0, 0);
    p.restore();
    p.fillStyle = '#5a3a3a';
    p.font = `${Math.round(h * 0.075)}px Bebas`;
    p.textAlign = 'right';
    p.fillText('SIDE A \u00B7 C-60', lx + lw - 10, ly + lh * 0.16);
    p.fillStyle = '#b0303a';
    p.fillText('\u2665 BREAKS', lx + lw - 10, ly + lh * 0.3);
    // window with the reels
    const wx = w * 0.26, wy = ly + lh * 0.36, ww = w * 0.48, wh = lh * 0.24;
    p.fillStyle = '#2a2a2e';
    rrect(p, wx - 6, wy - 4, ww + 12, wh + 8, wh / 2);
    p.fill();
    p.save();
    rrect(p, wx, wy, ww, wh, wh / 2);
    p.clip();
    p.fillStyle = '#121114';
    p.fillRect(wx, wy, ww, wh);
    for (const [hx, rad] of [[wx + wh * 0.55, wh * 0.95], [wx + ww - wh * 0.55, wh * 0.7]]) {
      p.beginPath();
      p.arc(hx, wy + wh / 2, rad, 0, Math.PI * 2);
      p.fillStyle = '#4a2a1c';
      p.fill();
      for (let k = 0; k < 5; k++) {
        p.beginPath();
        p.arc(hx, wy + wh / 2, rad * (0.5 + k * 0.1), 0, Math.PI * 2);
        p.strokeStyle = 'rgba(0,0,0,.2)';
        p.lineWidth = 1;
        p.stroke();
      }
    }
    p.fillStyle = 'rgba(255,255,255,.12)';
    p.fillRect(wx, wy, ww, wh * 0.3);
    p.restore();
    // hubs (white sprockets) either side of the window
    for (const hx of [wx + wh * 0.55, wx + ww - wh * 0.55]) {
      const hy = wy + wh / 2;
      p.beginPath();
      p.arc(hx, hy, wh * 0.36, 0, Math.PI * 2);
      p.fillStyle = '#efeae0';
      p.fill();
      p.beginPath();
      p.arc(hx, hy, wh * 0.2, 0, Math.PI * 2);
      p.fillStyle = '#141216';
      p.fill();
      for (let k = 0; k < 6; k++) {
        const a = (k * Math.PI) / 3;
        p.fillStyle = '#efeae0';
        p.save();
        p.translate(hx, hy);
        p.rotate(a);
        p.fillRect(-1.5, -wh * 0.22, 3, wh * 0.07);
        p.restore();
      }
    }
    // trapezoid head area at the bottom
    p.beginPath();
    p.moveTo(w * 0.2, h);
    p.lineTo(w * 0.26, h * 0.79);
    p.lineTo(w * 0.74, h * 0.79);
    p.lineTo(w * 0.8, h);
    p.closePath();
    p.fillStyle = '#2b2930';
    p.fill();
    p.strokeStyle = 'rgba(255,255,255,.1)';
    p.stroke();
    for (const fx of [0.33, 0.43, 0.5, 0.57, 0.67]) {
      p.beginPath();
      p.arc(w * fx, h * 0.9, fx === 0.5 ? 4 : 6, 0, Math.PI * 2);
      p.fillStyle = '#07060a';
      p.fill();
    }
    // screws
    for (const [sx, sy] of [[0.04, 0.06], [0.96, 0.06], [0.04, 0.94], [0.96, 0.94], [0.5, 0.83]]) {
      p.beginPath();
      p.arc(w * sx, h * sy, 5, 0, Math.PI * 2);
      p.fillStyle = '#8d9096';
      p.fill();
      p.fillStyle = '#222';
      p.fillRect(w * sx - 4, h * sy - 0.8, 8, 1.6);
    }
    // scuffs and a gloss sweep
    for (let i = 0; i < 40; i++) {
      p.fillStyle = 'rgba(255,255,255,.05)';
      p.fillRect(r() * w, r() * h, 1 + r() * 10, 1);
    }
    rrect(p, 0, 0, w, h, w * 0.03);
    gloss(p, w * 0.5, h, 0.45);
  });
}

export async function drawCassette(x) {
  drawCassetteAt(x, 1606, 578, (-27.3 * Math.PI) / 180, 344);
}
