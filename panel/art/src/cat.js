// The buddy: a grey tabby drawn as pixel art on a 42 x 42 grid, 4 screen pixels
// per grid pixel, so each frame is 168 x 168 with its feet on the bottom row.
// Poses are built from a few parts (body, head, legs, tail) so every frame of a
// loop stays on model; the outline and shading are worked out from the parts.
import { makeCanvas, ctxOf } from './lib.js';

const G = 42;
const PAL = {
  line: '#1c1b22',
  dark: '#595e69',
  base: '#858b96',
  light: '#b3b8c1',
  belly: '#d5d7dc',
  pink: '#ef9aa6',
  eye: '#9fdc5a',
  pupil: '#15151a',
  white: '#ffffff',
};

class Grid {
  constructor() {
    this.px = new Array(G * G).fill(null);
  }
  get(x, y) {
    return x < 0 || y < 0 || x >= G || y >= G ? null : this.px[y * G + x];
  }
  set(x, y, c) {
    x = Math.round(x);
    y = Math.round(y);
    if (x >= 0 && y >= 0 && x < G && y < G) this.px[y * G + x] = c;
  }
  ellipse(cx, cy, rx, ry, c) {
    for (let y = Math.floor(cy - ry); y <= Math.ceil(cy + ry); y++) {
      for (let x = Math.floor(cx - rx); x <= Math.ceil(cx + rx); x++) {
        const dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1) this.set(x, y, typeof c === 'function' ? c(x, y) : c);
      }
    }
  }
  poly(pts, c) {
    const ys = pts.map((p) => p[1]);
    for (let y = Math.floor(Math.min(...ys)); y <= Math.ceil(Math.max(...ys)); y++) {
      const py = y + 0.5;
      const xs = [];
      for (let i = 0; i < pts.length; i++) {
        const [x0, y0] = pts[i], [x1, y1] = pts[(i + 1) % pts.length];
        if ((y0 <= py && y1 > py) || (y1 <= py && y0 > py)) xs.push(x0 + ((py - y0) / (y1 - y0)) * (x1 - x0));
      }
      xs.sort((a, b) => a - b);
      for (let i = 0; i + 1 < xs.length; i += 2) {
        for (let x = Math.ceil(xs[i] - 0.5); x <= Math.floor(xs[i + 1] - 0.5); x++) this.set(x, y, typeof c === 'function' ? c(x, y) : c);
      }
    }
  }
  // Thick stroke along a polyline with a width per point.
  stroke(pts, widths, c) {
    for (let i = 0; i + 1 < pts.length; i++) {
      const [x0, y0] = pts[i], [x1, y1] = pts[i + 1];
      const n = Math.ceil(Math.hypot(x1 - x0, y1 - y0) * 3) + 1;
      for (let k = 0; k <= n; k++) {
        const t = k / n;
        const w = widths[i] + (widths[i + 1] - widths[i]) * t;
        this.ellipse(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, w / 2, w / 2, c);
      }
    }
  }
  outline() {
    const add = [];
    for (let y = 0; y < G; y++) {
      for (let x = 0; x < G; x++) {
        if (this.get(x, y)) continue;
        if (this.get(x - 1, y) || this.get(x + 1, y) || this.get(x, y - 1) || this.get(x, y + 1)) add.push([x, y]);
      }
    }
    for (const [x, y] of add) this.set(x, y, PAL.line);
  }
  paint(ctx, ox, oy, s, mirror = false) {
    for (let y = 0; y < G; y++) {
      for (let x = 0; x < G; x++) {
        const c = this.get(x, y);
        if (!c) continue;
        ctx.fillStyle = c;
        ctx.fillRect(ox + (mirror ? G - 1 - x : x) * s, oy + y * s, s, s);
      }
    }
  }
}

// Tabby stripes across the back: bands every 4 columns on the upper body.
function furShade(cx, cy, rx, ry) {
  return (x, y) => {
    const t = (y + 0.5 - cy) / ry;
    if (t > 0.45) return PAL.belly;
    if (t < -0.55) return (x % 4 === 1 || x % 4 === 2) && t < -0.35 ? PAL.dark : PAL.light;
    if ((x + Math.round(t * 2)) % 4 === 0 && t < 0.2) return PAL.dark;
    return PAL.base;
  };
}

// One standing/walking cat facing left. p: { legs: [dx,lift]x4, bob, tail, blink, ear, head, mouth }
function standing(p) {
  const g = new Grid();
  const by = 27 + (p.bob || 0) + (p.breath || 0) * 0.3;
  const feet = G - 1; // feet rest on the bottom row
  // Far legs first (darker), then tail, body, near legs, head.
  const leg = (x, dx, lift, near) => {
    const top = by + 3;
    const foot = feet - lift;
    const col = near ? PAL.base : PAL.dark;
    g.poly([[x - 1.5, top], [x + 1.5, top], [x + 1.6 + dx, foot - 1], [x - 1.6 + dx, foot - 1]], col);
    g.ellipse(x + dx, foot - 0.5, 2, 1.2, near ? PAL.light : PAL.base);
  };
  leg(15, p.legs[1][0], p.legs[1][1], false);
  leg(30, p.legs[3][0], p.legs[3][1], false);
  // tail: from the rump, curving up; p.tail swings the tip
  const ta = p.tail || 0;
  const tailPts = [[33, by - 1], [36 + ta * 0.3, by - 5], [37.5 + ta * 0.8, by - 10], [37 + ta * 1.6, by - 15], [35 + ta * 2.4, by - 18]];
  g.stroke(tailPts, [3.2, 3, 2.8, 2.6, 2.4], (x, y) => (Math.floor(y / 2) % 2 ? PAL.dark : PAL.base));
  g.ellipse(22, by, 12, 6.6 + (p.breath || 0) * 0.35, furShade(22, by, 12, 6.6));
  leg(12, p.legs[0][0], p.legs[0][1], true);
  leg(27, p.legs[2][0], p.legs[2][1], true);
  // head
  const hx = 11 + (p.head ? p.head[0] : 0);
  const hy = by - 8 + (p.head ? p.head[1] : 0);
  const earTw = p.ear || 0;
  g.poly([[hx - 5.5, hy - 2], [hx - 4.5 + earTw, hy - 8.5], [hx - 0.5, hy - 4]], PAL.base);
  g.poly([[hx + 1, hy - 4], [hx + 4.5, hy - 8.5], [hx + 6, hy - 1.5]], PAL.base);
  g.set(hx - 4 + earTw * 0.5, hy - 5, PAL.pink);
  g.set(hx + 4, hy - 5, PAL.pink);
  g.ellipse(hx, hy, 6.2, 5.4, (x, y) => {
    const t = (y + 0.5 - hy) / 5.4;
    if (t > 0.35 && x < hx + 1) return PAL.belly;
    if (t < -0.45 && (x - Math.round(hx)) % 2 === 0) return PAL.dark;
    return t < -0.1 ? PAL.light : PAL.base;
  });
  // muzzle poking left
  g.ellipse(hx - 5, hy + 1.5, 2.2, 1.8, PAL.belly);
  g.outline();
  // face details after the outline so they are not outlined themselves
  const ex = Math.round(hx - 2), ey = Math.round(hy - 1);
  if (p.blink) {
    g.set(ex, ey, PAL.line);
    g.set(ex - 1, ey, PAL.line);
  } else {
    g.set(ex, ey, PAL.eye);
    g.set(ex - 1, ey, PAL.pupil);
    g.set(ex - 1, ey - 1, PAL.eye);
    g.set(ex, ey - 1, PAL.white);
  }
  g.set(Math.round(hx + 2.5), ey, PAL.line); // far eye hint
  g.set(Math.round(hx - 7), Math.round(hy + 1), PAL.pink); // nose
  if (p.mouth) {
    g.set(Math.round(hx - 6), Math.round(hy + 3), PAL.line);
    g.set(Math.round(hx - 5), Math.round(hy + 3), PAL.pink);
  }
  // whiskers
  g.set(Math.round(hx - 9), Math.round(hy + 1), PAL.light);
  g.set(Math.round(hx - 9), Math.round(hy + 3), PAL.light);
  return g;
}

const still = [[0, 0], [0, 0], [0, 0], [0, 0]];

function idleFrames() {
  const out = [];
  for (let i = 0; i < 9; i++) {
    const ph = (i / 9) * Math.PI * 2;
    out.push(standing({ legs: still, breath: Math.sin(ph), tail: Math.sin(ph) * 1.2, blink: i === 6 || i === 7, ear: i === 3 ? 1 : 0 }));
  }
  return out;
}

function idle2Frames() {
  // looks up and around, tail high, a little meow in the middle
  const out = [];
  for (let i = 0; i < 9; i++) {
    const ph = (i / 9) * Math.PI * 2;
    out.push(standing({ legs: still, breath: Math.sin(ph), tail: -0.6 + Math.cos(ph) * 0.8, head: [0, i >= 3 && i <= 5 ? -1 : 0], mouth: i === 4, blink: i === 8 }));
  }
  return out;
}

function walkFrames() {
  const out = [];
  for (let i = 0; i < 9; i++) {
    const ph = (i / 9) * Math.PI * 2;
    const swing = (o) => {
      const s = Math.sin(ph + o);
      return [Math.round(-s * 2.2), Math.max(0, Math.round(Math.cos(ph + o) * 2))];
    };
    out.push(standing({ legs: [swing(0), swing(Math.PI), swing(Math.PI), swing(0)], bob: Math.round(Math.abs(Math.sin(ph)) * -1), tail: Math.sin(ph) * 0.9 }));
  }
  return out;
}

export function catSheet(kind) {
  const frames = kind === 'walk' ? walkFrames() : kind === 'idle2' ? idle2Frames() : idleFrames();
  const c = makeCanvas(168 * 9, 168);
  const x = ctxOf(c);
  frames.forEach((g, i) => g.paint(x, i * 168, 0, 4, kind === 'idle2'));
  return c;
}

// Sitting pose for the stretch bay header, facing left, s screen pixels per grid pixel.
export function pixelCatSitting(s = 2) {
  const g = new Grid();
  const feet = G - 1;
  g.stroke([[26, feet - 1], [31, feet - 1], [34, feet - 4], [34, feet - 9]], [3, 3, 2.8, 2.5], (x, y) => (x % 3 === 0 ? PAL.dark : PAL.base));
  g.ellipse(22, feet - 9, 9, 9.5, furShade(22, feet - 9, 9, 9.5));
  g.poly([[15, feet - 5], [19, feet - 5], [19, feet], [15, feet]], PAL.base);
  g.ellipse(17, feet - 0.5, 2.4, 1.2, PAL.light);
  const hx = 17, hy = feet - 20;
  g.poly([[hx - 5.5, hy - 2], [hx - 4.5, hy - 8.5], [hx - 0.5, hy - 4]], PAL.base);
  g.poly([[hx + 1, hy - 4], [hx + 4.5, hy - 8.5], [hx + 6, hy - 1.5]], PAL.base);
  g.ellipse(hx, hy, 6.2, 5.4, (x, y) => ((y + 0.5 - hy) / 5.4 > 0.35 && x < hx + 1 ? PAL.belly : (y + 0.5 - hy) / 5.4 < -0.1 ? PAL.light : PAL.base));
  g.ellipse(hx - 5, hy + 1.5, 2.2, 1.8, PAL.belly);
  g.outline();
  g.set(hx - 2, hy - 1, PAL.line);
  g.set(hx - 3, hy - 1, PAL.line);
  g.set(hx + 3, hy - 1, PAL.line);
  g.set(hx - 7, hy + 1, PAL.pink);
  g.set(hx - 4, hy - 5, PAL.pink);
  g.set(hx + 4, hy - 5, PAL.pink);
  const c = makeCanvas(G * s, G * s);
  g.paint(ctxOf(c), 0, 0, s);
  return c;
}
