// Shared drawing helpers for the panel pictures. Everything is seeded so a
// second run draws the same pixels (the face overlays rely on that).

export const FONTS = {
  Bebas: 'fonts/BebasNeue-Bold.otf',
  Leckerli: 'fonts/LeckerliOne-Regular.ttf',
  Lobster: 'fonts/lobster.otf',
  Spartan: 'fonts/LeagueSpartan-Bold.otf',
};

export async function loadFonts() {
  for (const [family, url] of Object.entries(FONTS)) {
    const face = new FontFace(family, `url(${url})`);
    await face.load();
    document.fonts.add(face);
  }
}

export function makeCanvas(w, h) {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  return c;
}

export function ctxOf(c) {
  return c.getContext('2d', { willReadFrequently: false });
}

// mulberry32: small, fast, good enough for texture.
export function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export async function svgImage(svg) {
  const img = new Image();
  img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
  await img.decode();
  return img;
}

export async function drawSvg(ctx, svg, x = 0, y = 0, w, h) {
  const img = await svgImage(svg);
  if (w === undefined) ctx.drawImage(img, x, y);
  else ctx.drawImage(img, x, y, w, h);
}

export async function loadImage(url) {
  const img = new Image();
  img.src = url;
  await img.decode();
  return img;
}

export function rrect(ctx, x, y, w, h, r) {
  ctx.beginPath();
  ctx.roundRect(x, y, w, h, r);
}

export function hex(c) {
  const n = parseInt(c.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

export function rgba(c, a) {
  const [r, g, b] = hex(c);
  return `rgba(${r},${g},${b},${a})`;
}

export function mix(c1, c2, t) {
  const a = hex(c1), b = hex(c2);
  const m = a.map((v, i) => Math.round(v + (b[i] - v) * t));
  return '#' + m.map((v) => v.toString(16).padStart(2, '0')).join('');
}

// A linear gradient with its stops given as [[offset, colour], ...].
export function linear(ctx, x0, y0, x1, y1, stops) {
  const g = ctx.createLinearGradient(x0, y0, x1, y1);
  for (const [t, c] of stops) g.addColorStop(t, c);
  return g;
}

// Brushed-metal grain: long horizontal streaks plus a little fine grain,
// returned as a grey canvas centred on 128 to be blended with 'overlay'.
export function brushedTexture(w, h, seed, { streak = 18, grain = 6, length = 120 } = {}) {
  const c = makeCanvas(w, h);
  const x = ctxOf(c);
  const img = x.createImageData(w, h);
  const d = img.data;
  const r = rng(seed);
  const row = new Float32Array(w + length);
  for (let y = 0; y < h; y++) {
    // A random walk smoothed by a running box gives streaks that fade in and out.
    let acc = 0;
    const rowBias = (r() - 0.5) * streak * 0.8;
    for (let i = 0; i < w + length; i++) row[i] = r() - 0.5;
    for (let i = 0; i < length; i++) acc += row[i];
    for (let i = 0; i < w; i++) {
      const v = 128 + rowBias + (acc / Math.sqrt(length)) * streak * 0.9 + (r() - 0.5) * grain;
      acc += row[i + length] - row[i];
      const o = (y * w + i) * 4;
      d[o] = d[o + 1] = d[o + 2] = v;
      d[o + 3] = 255;
    }
  }
  x.putImageData(img, 0, 0);
  return c;
}

// Fine isotropic grain (paint, powder coat).
export function grainTexture(w, h, seed, amount = 10) {
  const c = makeCanvas(w, h);
  const x = ctxOf(c);
  const img = x.createImageData(w, h);
  const d = img.data;
  const r = rng(seed);
  for (let i = 0; i < w * h; i++) {
    const v = 128 + (r() + r() - 1) * amount;
    d[i * 4] = d[i * 4 + 1] = d[i * 4 + 2] = v;
    d[i * 4 + 3] = 255;
  }
  x.putImageData(img, 0, 0);
  return c;
}

// Blend a grey texture over whatever is already inside the current clip.
export function texture(ctx, tex, x, y, w, h, alpha = 1, mode = 'overlay') {
  ctx.save();
  ctx.globalCompositeOperation = mode;
  ctx.globalAlpha = alpha;
  ctx.drawImage(tex, x, y, w, h, x, y, w, h);
  ctx.restore();
}

export function discShadow(ctx, cx, cy, r, color, blur) {
  ctx.save();
  ctx.beginPath();
  ctx.arc(cx, cy, r, 0, Math.PI * 2);
  ctx.fillStyle = color;
  ctx.filter = `blur(${blur}px)`;
  ctx.fill();
  ctx.restore();
}

// A slotted pan-head screw seen from the front, lit from the top left.
export function screw(ctx, cx, cy, r, angle = 0.6, tone = '#b9bcc0') {
  ctx.save();
  // socket shadow
  discShadow(ctx, cx, cy + r * 0.12, r * 1.18, 'rgba(0,0,0,.55)', Math.max(1, r * 0.15));
  const g = ctx.createRadialGradient(cx - r * 0.35, cy - r * 0.4, r * 0.1, cx, cy, r);
  g.addColorStop(0, mix(tone, '#ffffff', 0.55));
  g.addColorStop(0.55, tone);
  g.addColorStop(1, mix(tone, '#000000', 0.55));
  ctx.beginPath();
  ctx.arc(cx, cy, r, 0, Math.PI * 2);
  ctx.fillStyle = g;
  ctx.fill();
  ctx.lineWidth = Math.max(1, r * 0.08);
  ctx.strokeStyle = 'rgba(0,0,0,.6)';
  ctx.stroke();
  // slot (cross-head)
  ctx.translate(cx, cy);
  ctx.rotate(angle);
  for (const a of [0, Math.PI / 2]) {
    ctx.save();
    ctx.rotate(a);
    ctx.fillStyle = 'rgba(20,20,22,.85)';
    ctx.fillRect(-r * 0.62, -r * 0.11, r * 1.24, r * 0.22);
    ctx.fillStyle = 'rgba(255,255,255,.25)';
    ctx.fillRect(-r * 0.62, r * 0.11, r * 1.24, Math.max(1, r * 0.05));
    ctx.restore();
  }
  ctx.restore();
}

// Letter-spaced text (canvas letterSpacing exists in Chromium, but measure ourselves
// so centring includes the spacing exactly). `paint` is 'fillText' or 'strokeText'.
function spaced(ctx, paint, text, x, y, spacing, align) {
  ctx.save();
  ctx.letterSpacing = spacing + 'px';
  const w = ctx.measureText(text).width - spacing;
  let sx = x;
  if (align === 'center') sx = x - w / 2;
  else if (align === 'right') sx = x - w;
  ctx.textAlign = 'left';
  ctx[paint](text, sx, y);
  ctx.restore();
  return w;
}

export function spacedText(ctx, text, x, y, spacing, align = 'center') {
  return spaced(ctx, 'fillText', text, x, y, spacing, align);
}

export function spacedStroke(ctx, text, x, y, spacing, align = 'center') {
  return spaced(ctx, 'strokeText', text, x, y, spacing, align);
}

// Painted or engraved legend: dark cut below, light catch above.
export function engrave(ctx, text, x, y, { font, color, spacing = 0, align = 'center', depth = 1.5, light = 'rgba(255,255,255,.18)', dark = 'rgba(0,0,0,.7)' }) {
  ctx.save();
  ctx.font = font;
  ctx.textBaseline = 'alphabetic';
  ctx.fillStyle = dark;
  spacedText(ctx, text, x, y - depth, spacing, align);
  ctx.fillStyle = light;
  spacedText(ctx, text, x, y + depth, spacing, align);
  ctx.fillStyle = color;
  spacedText(ctx, text, x, y, spacing, align);
  ctx.restore();
}

// Draw into a fresh canvas with a callback, then return it.
export function layer(w, h, fn) {
  const c = makeCanvas(w, h);
  fn(ctxOf(c), c);
  return c;
}

export function sunburst(ctx, cx, cy, rays, length, half, colorOf) {
  ctx.save();
  ctx.translate(cx, cy);
  for (let i = 0; i < rays; i++) {
    ctx.rotate((Math.PI * 2) / rays);
    ctx.beginPath();
    ctx.moveTo(0, 0);
    ctx.lineTo(length, -half);
    ctx.lineTo(length, half);
    ctx.closePath();
    ctx.fillStyle = colorOf(i);
    ctx.fill();
  }
  ctx.restore();
}

// Soft drop shadow of an arbitrary alpha shape (a canvas) onto ctx.
export function dropShadow(ctx, shape, dx, dy, blur, color = 'rgba(0,0,0,.6)') {
  const s = layer(shape.width, shape.height, (x) => {
    x.drawImage(shape, 0, 0);
    x.globalCompositeOperation = 'source-in';
    x.fillStyle = color;
    x.fillRect(0, 0, shape.width, shape.height);
  });
  ctx.save();
  ctx.filter = `blur(${blur}px)`;
  ctx.drawImage(s, dx, dy);
  ctx.restore();
}
