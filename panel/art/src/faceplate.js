// The faceplate: a graphite chassis with four painted aluminium bays, wells and
// legends around the page's controls, the title plate, the media props and Mabel.
import {
  makeCanvas, ctxOf, rng, brushedTexture, grainTexture, texture, screw, spacedText,
  engrave, rrect, mix, rgba, layer, dropShadow, linear, discShadow, sunburst,
} from './lib.js';
import { W, H, BAYS, KNOBS, HAZARD, TITLE_HIT, MAKER_SLOT, FLOOR_Y } from './layout.js';
import { drawCassette, drawFloppy } from './media.js';
import { drawMabelFigure, drawHeadSticker } from './mabel.js';
import { pixelCatSitting } from './cat.js';

const HEADER = 54;

function chassis(x, brushed) {
  const g = x.createLinearGradient(0, 0, 0, H);
  g.addColorStop(0, '#3a3c41');
  g.addColorStop(0.5, '#2c2e32');
  g.addColorStop(1, '#222327');
  x.fillStyle = g;
  x.fillRect(0, 0, W, H);
  texture(x, brushed, 0, 0, W, H, 0.55);
  // Studio light from the upper left, falling off to the corners like a photo.
  const l = x.createRadialGradient(W * 0.32, -H * 0.25, 100, W * 0.45, H * 0.3, W * 0.85);
  l.addColorStop(0, 'rgba(255,246,230,.16)');
  l.addColorStop(0.5, 'rgba(255,246,230,.04)');
  l.addColorStop(1, 'rgba(0,0,0,.28)');
  x.fillStyle = l;
  x.fillRect(0, 0, W, H);
  // Folded edge of the front panel.
  x.save();
  x.lineWidth = 3;
  x.strokeStyle = 'rgba(255,255,255,.22)';
  x.beginPath();
  x.moveTo(3, H - 3);
  x.lineTo(3, 3);
  x.lineTo(W - 3, 3);
  x.stroke();
  x.strokeStyle = 'rgba(0,0,0,.6)';
  x.beginPath();
  x.moveTo(W - 2, 3);
  x.lineTo(W - 2, H - 2);
  x.lineTo(3, H - 2);
  x.stroke();
  x.restore();
}

function bay(x, b, brushed, grain) {
  const r = 14;
  // Recess gap around the inset sheet.
  x.save();
  rrect(x, b.x - 5, b.y - 5, b.w + 10, b.h + 10, r + 4);
  x.fillStyle = '#0b0b0d';
  x.fill();
  rrect(x, b.x - 5, b.y - 5, b.w + 10, b.h + 10, r + 4);
  x.lineWidth = 2;
  x.strokeStyle = 'rgba(255,255,255,.10)';
  x.stroke();
  x.restore();
  // Painted sheet.
  x.save();
  rrect(x, b.x, b.y, b.w, b.h, r);
  x.clip();
  const g = x.createLinearGradient(0, b.y, 0, b.y + b.h);
  g.addColorStop(0, b.top);
  g.addColorStop(1, b.bottom);
  x.fillStyle = g;
  x.fillRect(b.x, b.y, b.w, b.h);
  texture(x, brushed, b.x, b.y, b.w, b.h, 0.35);
  texture(x, grain, b.x, b.y, b.w, b.h, 0.35, 'soft-light');
  // sheen from the same light as the chassis
  const s = x.createLinearGradient(b.x, b.y, b.x + b.w * 0.9, b.y + b.h * 0.6);
  s.addColorStop(0, 'rgba(255,255,255,.10)');
  s.addColorStop(0.4, 'rgba(255,255,255,.02)');
  s.addColorStop(1, 'rgba(0,0,0,.18)');
  x.fillStyle = s;
  x.fillRect(b.x, b.y, b.w, b.h);
  // Header band and its accent rule.
  const hy = b.y + 6;
  x.fillStyle = rgba(b.head, 0.82);
  x.fillRect(b.x, hy, b.w, HEADER);
  x.fillStyle = 'rgba(0,0,0,.35)';
  x.fillRect(b.x, hy + HEADER, b.w, 2);
  x.fillStyle = rgba(b.accent, 0.55);
  x.fillRect(b.x + 18, hy + HEADER - 6, b.w - 36, 2);
  x.fillStyle = 'rgba(255,255,255,.07)';
  x.fillRect(b.x, hy - 1, b.w, 1);
  x.restore();
  // Edge bevel of the sheet.
  x.save();
  rrect(x, b.x + 1, b.y + 1, b.w - 2, b.h - 2, r);
  x.lineWidth = 2;
  x.strokeStyle = linear(x, b.x, b.y, b.x + b.w, b.y + b.h, [[0, 'rgba(255,255,255,.35)'], [0.5, 'rgba(255,255,255,.06)'], [1, 'rgba(0,0,0,.5)']]);
  x.stroke();
  x.restore();
}

function bayTitle(x, b, cx, align = 'center', size = 48, spacing = 7) {
  const y = b.y + 6 + HEADER / 2 + 17;
  x.save();
  x.font = `${size}px Bebas`;
  x.shadowColor = rgba(b.accent, 0.45);
  x.shadowBlur = 14;
  x.fillStyle = '#f4ead8';
  spacedText(x, b.title, cx, y, spacing, align);
  x.restore();
  // ink sitting on the paint: slight darker edge below
  x.save();
  x.font = `${size}px Bebas`;
  x.globalCompositeOperation = 'multiply';
  x.fillStyle = 'rgba(200,190,170,.35)';
  spacedText(x, b.title, cx, y + 1, spacing, align);
  x.restore();
}

function well(x, cx, cy, rad) {
  x.save();
  x.beginPath();
  x.arc(cx, cy, rad + 3, 0, Math.PI * 2);
  const rim = x.createLinearGradient(cx - rad, cy - rad, cx + rad, cy + rad);
  rim.addColorStop(0, 'rgba(0,0,0,.65)');
  rim.addColorStop(1, 'rgba(255,255,255,.18)');
  x.fillStyle = rim;
  x.fill();
  x.beginPath();
  x.arc(cx, cy, rad, 0, Math.PI * 2);
  const g = x.createRadialGradient(cx, cy + rad * 0.15, rad * 0.4, cx, cy, rad);
  g.addColorStop(0, '#0c0c0e');
  g.addColorStop(1, '#1b1b1f');
  x.fillStyle = g;
  x.fill();
  x.restore();
}

function knobSeat(x, k, accent) {
  const kr = (k.s * 60) / 128; // visible knob radius in the strip
  well(x, k.x, k.y, kr + 4);
  const r0 = kr + 9;
  const r1 = kr + (k.s > 150 ? 19 : 14);
  const labelBottom = k.ly + k.lsz / 2 + 2;
  const n = k.s > 150 ? 31 : 11;
  x.save();
  x.lineCap = 'round';
  for (let i = 0; i < n; i++) {
    const a = ((-150 + (300 * i) / (n - 1)) * Math.PI) / 180;
    const major = k.s > 150 ? i % 5 === 0 : true;
    const ro = major ? r1 : r0 + (r1 - r0) * 0.5;
    const sx = Math.sin(a), sy = -Math.cos(a);
    const oy = k.y + sy * ro;
    if (oy < labelBottom + 2) continue; // keep the label clear
    x.beginPath();
    x.moveTo(k.x + sx * r0, k.y + sy * r0);
    x.lineTo(k.x + sx * ro, oy);
    x.lineWidth = major ? 3 : 2;
    x.strokeStyle = 'rgba(0,0,0,.45)';
    x.stroke();
    x.lineWidth = major ? 2.2 : 1.4;
    x.strokeStyle = i === 0 || i === n - 1 ? rgba(accent, 0.9) : 'rgba(244,234,216,.72)';
    x.stroke();
  }
  // end dots for min and max
  for (const a of [-150, 150]) {
    const t = (a * Math.PI) / 180;
    x.beginPath();
    x.arc(k.x + Math.sin(t) * (r1 + 6), k.y - Math.cos(t) * (r1 + 6), k.s > 150 ? 4 : 3, 0, Math.PI * 2);
    x.fillStyle = rgba(accent, 0.85);
    x.fill();
  }
  x.restore();
}

function rectWell(x, cx, cy, w, h, r, { depth = 1, face = '#101013' } = {}) {
  x.save();
  rrect(x, cx - w / 2 - 3, cy - h / 2 - 3, w + 6, h + 6, r + 3);
  const rim = x.createLinearGradient(cx, cy - h / 2, cx, cy + h / 2);
  rim.addColorStop(0, `rgba(0,0,0,${0.7 * depth})`);
  rim.addColorStop(1, `rgba(255,255,255,${0.2 * depth})`);
  x.fillStyle = rim;
  x.fill();
  rrect(x, cx - w / 2, cy - h / 2, w, h, r);
  x.fillStyle = face;
  x.fill();
  // inner shadow along the top
  rrect(x, cx - w / 2, cy - h / 2, w, h, r);
  x.clip();
  const s = x.createLinearGradient(0, cy - h / 2, 0, cy - h / 2 + 16);
  s.addColorStop(0, 'rgba(0,0,0,.7)');
  s.addColorStop(1, 'rgba(0,0,0,0)');
  x.fillStyle = s;
  x.fillRect(cx - w / 2, cy - h / 2, w, 16);
  x.restore();
}

function deviceScreen(x) {
  const sx = 66, sy = 411, sw = 668, sh = 1030;
  rectWell(x, sx + sw / 2, sy + sh / 2, sw, sh, 10, { face: '#07111c' });
  x.save();
  rrect(x, sx, sy, sw, sh, 10);
  x.clip();
  const glass = x.createLinearGradient(sx, sy, sx + sw, sy + sh);
  glass.addColorStop(0, 'rgba(120,170,230,.10)');
  glass.addColorStop(0.5, 'rgba(60,100,150,.04)');
  glass.addColorStop(1, 'rgba(0,0,0,.2)');
  x.fillStyle = glass;
  x.fillRect(sx, sy, sw, sh);
  x.fillStyle = 'rgba(0,0,0,.22)';
  for (let y = sy; y < sy + sh; y += 4) x.fillRect(sx, y, sw, 1.5);
  // faint separators between rows (rows are 95 tall with an 8 gap)
  x.fillStyle = 'rgba(139,162,189,.10)';
  for (let i = 1; i < 6; i++) x.fillRect(sx + 24, 425 + i * 103 - 4, sw - 48, 1);
  x.fillRect(sx + 24, 1080 + 112 + 1, sw - 48, 1);
  x.fillRect(sx + 24, 1195 + 112 + 1, sw - 48, 1);
  // a diagonal glare across the glass
  const gl = x.createLinearGradient(sx, sy, sx + sw * 0.7, sy + sh * 0.5);
  gl.addColorStop(0.42, 'rgba(255,255,255,0)');
  gl.addColorStop(0.5, 'rgba(255,255,255,.045)');
  gl.addColorStop(0.62, 'rgba(255,255,255,0)');
  x.fillStyle = gl;
  x.fillRect(sx, sy, sw, sh);
  x.restore();
}

function hazard(x, b, r) {
  const y0 = HAZARD.y0, y1 = HAZARD.y1;
  const x0 = b.x, x1 = b.x + b.w;
  x.save();
  x.fillStyle = 'rgba(0,0,0,.5)';
  x.filter = 'blur(3px)';
  x.fillRect(x0, y0 + 3, x1 - x0, y1 - y0);
  x.filter = 'none';
  x.beginPath();
  x.rect(x0, y0, x1 - x0, y1 - y0);
  x.clip();
  x.fillStyle = '#f2c230';
  x.fillRect(x0, y0, x1 - x0, y1 - y0);
  x.fillStyle = '#141210';
  const step = 40;
  for (let sx = x0 - 60; sx < x1 + 60; sx += step) {
    x.beginPath();
    x.moveTo(sx, y1);
    x.lineTo(sx + 20, y1);
    x.lineTo(sx + 20 + (y1 - y0), y0);
    x.lineTo(sx + (y1 - y0), y0);
    x.closePath();
    x.fill();
  }
  // wear: scuffs where paint came off
  for (let i = 0; i < 260; i++) {
    const px = x0 + r() * (x1 - x0), py = y0 + r() * (y1 - y0);
    x.fillStyle = r() < 0.5 ? 'rgba(90,90,90,.35)' : 'rgba(255,240,200,.18)';
    x.fillRect(px, py, 1 + r() * 4, 1 + r() * 1.5);
  }
  const sh = x.createLinearGradient(0, y0, 0, y1);
  sh.addColorStop(0, 'rgba(255,255,255,.35)');
  sh.addColorStop(0.15, 'rgba(255,255,255,0)');
  sh.addColorStop(0.8, 'rgba(0,0,0,0)');
  sh.addColorStop(1, 'rgba(0,0,0,.45)');
  x.fillStyle = sh;
  x.fillRect(x0, y0, x1 - x0, y1 - y0);
  x.restore();
}

function titlePlate(x) {
  const { x: tx, y: ty, w: tw, h: th } = TITLE_HIT;
  const cx = tx + tw / 2;
  // Enamel badge screwed to the chassis.
  const plate = layer(W, 400, (p) => {
    rrect(p, tx + 6, ty + 8, tw - 12, th - 16, 26);
    p.fillStyle = '#000';
    p.fill();
  });
  dropShadow(x, plate, 0, 10, 14, 'rgba(0,0,0,.75)');
  x.save();
  rrect(x, tx + 6, ty + 8, tw - 12, th - 16, 26);
  const g = x.createLinearGradient(0, ty, 0, ty + th);
  g.addColorStop(0, '#2a2030');
  g.addColorStop(1, '#120d16');
  x.fillStyle = g;
  x.fill();
  x.clip();
  // sunburst behind the lettering, a nod to record sleeves
  sunburst(x, cx, ty + th * 0.62, 36, 600, 26, (i) => (i % 2 ? 'rgba(255,170,90,.05)' : 'rgba(255,120,180,.04)'));
  const gl = x.createLinearGradient(0, ty, 0, ty + 90);
  gl.addColorStop(0, 'rgba(255,255,255,.14)');
  gl.addColorStop(1, 'rgba(255,255,255,0)');
  x.fillStyle = gl;
  x.fillRect(tx, ty, tw, 90);
  x.restore();
  // gold rim
  x.save();
  rrect(x, tx + 6, ty + 8, tw - 12, th - 16, 26);
  x.lineWidth = 6;
  x.strokeStyle = linear(x, tx, ty, tx + tw, ty + th, [[0, '#fff0b8'], [0.3, '#c99a3a'], [0.6, '#7a5418'], [1, '#e0b860']]);
  x.stroke();
  rrect(x, tx + 16, ty + 18, tw - 32, th - 36, 18);
  x.lineWidth = 1.5;
  x.strokeStyle = 'rgba(255,220,140,.35)';
  x.stroke();
  x.restore();
  for (const [sx, sy] of [[tx + 34, ty + 36], [tx + tw - 34, ty + 36], [tx + 34, ty + th - 36], [tx + tw - 34, ty + th - 36]]) {
    screw(x, sx, sy, 9, 0.3 + sx * 0.01, '#d8b870');
  }
  // Lettering: HOLLOWMERE in fat script, LOOP REVIVER in capitals.
  const word = 'Hollowmere';
  const fy = ty + 138;
  x.save();
  x.font = '112px Leckerli';
  x.textAlign = 'center';
  x.lineJoin = 'round';
  x.strokeStyle = '#0d0610';
  x.lineWidth = 22;
  x.strokeText(word, cx, fy + 6);
  x.lineWidth = 16;
  x.strokeStyle = '#3a1430';
  x.strokeText(word, cx, fy);
  const fill = x.createLinearGradient(0, fy - 90, 0, fy + 10);
  fill.addColorStop(0, '#fff6d8');
  fill.addColorStop(0.45, '#ffc86a');
  fill.addColorStop(0.55, '#ff8a5c');
  fill.addColorStop(1, '#ff4f8b');
  x.fillStyle = fill;
  x.fillText(word, cx, fy);
  // gloss on the upper half of the letters
  x.save();
  x.beginPath();
  x.rect(tx, fy - 95, tw, 48);
  x.clip();
  x.fillStyle = 'rgba(255,255,255,.28)';
  x.fillText(word, cx, fy);
  x.restore();
  x.restore();
  x.save();
  x.font = '58px Bebas';
  x.fillStyle = '#0d0610';
  spacedText(x, 'LOOP REVIVER', cx + 3, ty + 206 + 4, 16);
  const f2 = x.createLinearGradient(0, ty + 160, 0, ty + 210);
  f2.addColorStop(0, '#bff3ff');
  f2.addColorStop(1, '#5fc8e8');
  x.fillStyle = f2;
  spacedText(x, 'LOOP REVIVER', cx, ty + 206, 16);
  x.restore();
  // tiny version pip
  x.save();
  x.font = '26px Bebas';
  x.fillStyle = '#ffd866';
  x.translate(tx + tw - 92, ty + 80);
  x.rotate(-0.22);
  rrect(x, -30, -22, 60, 30, 8);
  x.fillStyle = '#ff4f8b';
  x.fill();
  x.fillStyle = '#fff6d8';
  x.textAlign = 'center';
  x.fillText('MK2', 0, 2);
  x.restore();
}

function grille(x, cx, cy, w, h, r) {
  rectWell(x, cx, cy, w, h, 14, { face: '#141417' });
  x.save();
  rrect(x, cx - w / 2, cy - h / 2, w, h, 14);
  x.clip();
  for (let yy = cy - h / 2 + 14; yy < cy + h / 2 - 6; yy += 16) {
    const off = Math.round((yy - cy) / 16) % 2 ? 8 : 0;
    for (let xx = cx - w / 2 + 14 + off; xx < cx + w / 2 - 6; xx += 16) {
      x.beginPath();
      x.arc(xx, yy, 5, 0, Math.PI * 2);
      x.fillStyle = '#020203';
      x.fill();
      x.beginPath();
      x.arc(xx, yy + 1.2, 5, 0.1 * Math.PI, 0.9 * Math.PI);
      x.strokeStyle = 'rgba(255,255,255,.12)';
      x.lineWidth = 1;
      x.stroke();
    }
  }
  x.restore();
}

function bottomBand(x) {
  // Maker's slot: the page prints the maker line inside it.
  const m = MAKER_SLOT;
  rectWell(x, m.cx, m.y + m.h / 2, m.w, m.h, m.h / 2, { face: '#0d0d10' });
  engrave(x, '\u00A9 2026 ORCHARD SIGNAL WORKS', 60, 1516, { font: '30px Bebas', color: 'rgba(244,234,216,.62)', spacing: 5, align: 'left', depth: 1 });
  engrave(x, 'HLR-2 \u00B7 MADE IN HOLLOWMERE', W - 60, 1516, { font: '30px Bebas', color: 'rgba(244,234,216,.45)', spacing: 5, align: 'right', depth: 1 });
  engrave(x, 'ORCHARD SIGNAL WORKS', 60, 110, { font: '44px Bebas', color: 'rgba(244,234,216,.75)', spacing: 10, align: 'left', depth: 1.2 });
  engrave(x, 'DIGITAL BREAK PROCESSOR', 60, 62, { font: '26px Bebas', color: 'rgba(244,234,216,.45)', spacing: 8, align: 'left', depth: 1 });
}

function powerCorner(x) {
  // power LED beside the maker mark
  const px = 700, py = 92;
  x.save();
  x.beginPath();
  x.arc(px, py, 13, 0, Math.PI * 2);
  x.fillStyle = '#0b0b0d';
  x.fill();
  const g = x.createRadialGradient(px - 3, py - 3, 1, px, py, 10);
  g.addColorStop(0, '#fff2c0');
  g.addColorStop(0.4, '#ffb030');
  g.addColorStop(1, '#7a3a00');
  x.shadowColor = 'rgba(255,170,40,.9)';
  x.shadowBlur = 18;
  x.beginPath();
  x.arc(px, py, 9, 0, Math.PI * 2);
  x.fillStyle = g;
  x.fill();
  x.restore();
  engrave(x, 'POWER', px - 30, py + 9, { font: '24px Bebas', color: 'rgba(244,234,216,.55)', spacing: 4, align: 'right', depth: 1 });
}

// 1/4" headphone socket with its nut, top right of the chassis.
function phonesJack(x, cx, cy) {
  x.save();
  discShadow(x, cx + 2, cy + 4, 34, 'rgba(0,0,0,.5)', 4);
  // hex nut
  x.beginPath();
  for (let i = 0; i < 6; i++) {
    const a = (i / 6) * Math.PI * 2 + 0.3;
    x.lineTo(cx + Math.cos(a) * 32, cy + Math.sin(a) * 32);
  }
  x.closePath();
  const n = x.createLinearGradient(cx - 30, cy - 30, cx + 30, cy + 30);
  n.addColorStop(0, '#e6e8eb');
  n.addColorStop(0.5, '#9a9ea5');
  n.addColorStop(1, '#4a4d52');
  x.fillStyle = n;
  x.fill();
  x.strokeStyle = 'rgba(0,0,0,.6)';
  x.lineWidth = 1.5;
  x.stroke();
  x.beginPath();
  x.arc(cx, cy, 20, 0, Math.PI * 2);
  const r = x.createLinearGradient(cx, cy - 20, cx, cy + 20);
  r.addColorStop(0, '#54575d');
  r.addColorStop(1, '#c8cbd0');
  x.fillStyle = r;
  x.fill();
  x.beginPath();
  x.arc(cx, cy, 12, 0, Math.PI * 2);
  x.fillStyle = '#050506';
  x.fill();
  x.restore();
  engrave(x, 'PHONES', cx, cy + 66, { font: '26px Bebas', color: 'rgba(244,234,216,.6)', spacing: 5, depth: 1 });
  // little headphone glyph
  x.save();
  x.strokeStyle = 'rgba(244,234,216,.6)';
  x.lineWidth = 3;
  x.beginPath();
  x.arc(cx, cy - 56, 14, Math.PI, 0);
  x.stroke();
  x.fillStyle = 'rgba(244,234,216,.6)';
  x.fillRect(cx - 17, cy - 58, 7, 12);
  x.fillRect(cx + 10, cy - 58, 7, 12);
  x.restore();
}

function stretchBayArt(x, b) {
  const a = b.accent;
  rectWell(x, 1079, 859, 96, 45, 22, { face: '#120a16' }); // sync slide
  rectWell(x, 1079, 977, 300, 72, 10, { face: '#120a16' }); // mode selector
  rectWell(x, 1074, 1151, 176, 176, 18, { face: '#0b070e' }); // stretch button
  rectWell(x, 1079, 1295, 64, 33, 15, { face: '#120a16' }); // latch pill
  // divider between the engine and the button
  x.fillStyle = 'rgba(0,0,0,.4)';
  x.fillRect(b.x + 24, 1024, b.w - 48, 2);
  x.fillStyle = rgba(a, 0.25);
  x.fillRect(b.x + 24, 1026, b.w - 48, 1);
}

function tapeBayArt(x, b) {
  rectWell(x, 1832, 779, 395, 59, 8, { face: '#160808' }); // machine menu
  rectWell(x, 1758, 1148, 410, 147, 16, { face: '#0e0606' }); // tape stop bar
  rectWell(x, 1686, 1303, 64, 33, 15, { face: '#160808' });
  rectWell(x, 1818, 1303, 64, 33, 15, { face: '#160808' });
  x.fillStyle = 'rgba(0,0,0,.4)';
  x.fillRect(b.x + 24, 1034, b.w - 48, 2);
  x.fillStyle = rgba(b.accent, 0.25);
  x.fillRect(b.x + 24, 1036, b.w - 48, 1);
}

function outputBayArt(x, b) {
  // Heart meter window.
  rectWell(x, 2555, 563, 278, 70, 12, { face: '#06110a' });
  x.save();
  rrect(x, 2555 - 139, 563 - 35, 278, 70, 12);
  x.clip();
  x.fillStyle = 'rgba(141,255,106,.05)';
  for (let yy = 528; yy < 600; yy += 3) x.fillRect(2416, yy, 278, 1);
  x.restore();
  rectWell(x, 2540, 1092, 254, 259, 14, { face: '#07100a' }); // mute box
  // floor for the cat: a little shelf at its feet
  x.save();
  const fy = FLOOR_Y;
  const fl = x.createLinearGradient(0, fy, 0, b.y + b.h);
  fl.addColorStop(0, 'rgba(0,0,0,.35)');
  fl.addColorStop(1, 'rgba(0,0,0,.05)');
  x.fillStyle = fl;
  x.fillRect(b.x + 8, fy, b.w - 16, b.y + b.h - fy - 6);
  x.fillStyle = rgba(b.accent, 0.35);
  x.fillRect(b.x + 8, fy, b.w - 16, 2);
  x.restore();
}

const textures = {};

// opts are Mabel's: { expr, bun }. The face overlays are cut from variants of this.
export async function drawFaceplate(opts = {}) {
  const c = makeCanvas(W, H);
  const x = ctxOf(c);
  const r = rng(2026);
  textures.brushed ||= brushedTexture(W, H, 11, { streak: 22, grain: 10, length: 160 });
  textures.grain ||= grainTexture(W, H, 12, 14);
  const { brushed, grain } = textures;
  chassis(x, brushed);
  bottomBand(x);
  powerCorner(x);
  for (const b of Object.values(BAYS)) bay(x, b, brushed, grain);
  bayTitle(x, BAYS.blue, BAYS.blue.x + BAYS.blue.w / 2);
  bayTitle(x, BAYS.purple, 1040);
  bayTitle(x, BAYS.red, 2054, 'right', 44, 5);
  bayTitle(x, BAYS.green, 2556, 'center', 44, 6);
  for (const b of Object.values(BAYS)) {
    for (const [sx, sy] of [[b.x + 14, b.y + b.h - 14], [b.x + b.w - 14, b.y + b.h - 14]]) screw(x, sx, sy, 7, sx * 0.7, '#a8acb2');
  }
  deviceScreen(x);
  hazard(x, BAYS.blue, r);
  for (const [sx] of [[52], [740]]) screw(x, sx, 1059, 6, sx, '#c8c8c8');
  stretchBayArt(x, BAYS.purple);
  tapeBayArt(x, BAYS.red);
  outputBayArt(x, BAYS.green);
  const accentAt = (kx) => (kx < 760 ? BAYS.blue.accent : kx < 1380 ? BAYS.purple.accent : kx < 2080 ? BAYS.red.accent : BAYS.green.accent);
  for (const k of KNOBS) knobSeat(x, k, accentAt(k.x));
  grille(x, 906, 210, 220, 300, r);
  titlePlate(x);
  // chassis screws
  for (const [sx, sy] of [[20, 20], [W - 20, 20], [20, H - 20], [W - 20, H - 20]]) screw(x, sx, sy, 9, sx * 0.13 + sy, '#b0b3b8');
  phonesJack(x, 2610, 210);
  await drawFloppy(x);
  await drawCassette(x);
  await drawHeadSticker(x, 1912, 212, 0.62);
  x.drawImage(pixelCatSitting(2), 1268, 370);
  await drawMabelFigure(x, opts);
  return c;
}
