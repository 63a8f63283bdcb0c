// Splash: Mabel's portrait in a retro desktop window with a model caption.
import { makeCanvas, ctxOf, rrect, drawSvg, sunburst } from './lib.js';
import { portraitSVG } from './mabel.js';

const SW = 573, SH = 621;

export async function splash() {
  const c = makeCanvas(SW, SH);
  const x = ctxOf(c);
  // window frame
  x.fillStyle = '#000';
  x.fillRect(0, 0, SW, SH);
  x.fillStyle = '#d4d0c8';
  x.fillRect(2, 2, SW - 4, SH - 4);
  x.fillStyle = '#fff';
  x.fillRect(2, 2, SW - 4, 2);
  x.fillRect(2, 2, 2, SH - 4);
  x.fillStyle = '#808080';
  x.fillRect(2, SH - 4, SW - 4, 2);
  x.fillRect(SW - 4, 2, 2, SH - 4);
  // title bar with pinstripes
  const tb = { x: 8, y: 8, w: SW - 16, h: 30 };
  x.fillStyle = '#d4d0c8';
  x.fillRect(tb.x, tb.y, tb.w, tb.h);
  x.fillStyle = '#3a3a46';
  for (let yy = tb.y + 5; yy < tb.y + tb.h - 3; yy += 4) x.fillRect(tb.x + 4, yy, tb.w - 8, 2);
  const boxes = [tb.x + 12, tb.x + tb.w - 34];
  for (const bx of boxes) {
    x.fillStyle = '#d4d0c8';
    x.fillRect(bx - 4, tb.y + 3, 30, 24);
    x.fillStyle = '#000';
    x.fillRect(bx, tb.y + 6, 22, 18);
    x.fillStyle = '#f4f2ee';
    x.fillRect(bx + 2, tb.y + 8, 18, 14);
  }
  x.fillStyle = '#000';
  x.fillRect(boxes[1] + 2, tb.y + 8, 10, 8);
  x.font = '17px Spartan';
  x.textAlign = 'center';
  x.textBaseline = 'middle';
  const title = 'MABEL.PIC';
  const tw = x.measureText(title).width + 24;
  x.fillStyle = '#d4d0c8';
  x.fillRect(SW / 2 - tw / 2, tb.y, tw, tb.h);
  x.fillStyle = '#111';
  x.fillText(title, SW / 2, tb.y + tb.h / 2 + 3);
  // picture area
  const pa = { x: 12, y: 44, w: SW - 24, h: 480 };
  x.fillStyle = '#000';
  x.fillRect(pa.x - 2, pa.y - 2, pa.w + 4, pa.h + 4);
  x.save();
  x.beginPath();
  x.rect(pa.x, pa.y, pa.w, pa.h);
  x.clip();
  const bg = x.createLinearGradient(0, pa.y, 0, pa.y + pa.h);
  bg.addColorStop(0, '#ffe08a');
  bg.addColorStop(0.55, '#ff9f7a');
  bg.addColorStop(1, '#e0609a');
  x.fillStyle = bg;
  x.fillRect(pa.x, pa.y, pa.w, pa.h);
  sunburst(x, SW / 2, pa.y + 220, 24, 600, 50, (i) => (i % 2 ? 'rgba(255,255,255,.16)' : 'rgba(255,255,255,0)'));
  // ordered-dither dots fading toward the bottom, like a 90s paint program
  for (let yy = pa.y; yy < pa.y + pa.h; yy += 6) {
    const t = (yy - pa.y) / pa.h;
    for (let xx = pa.x + ((yy / 6) % 2) * 3; xx < pa.x + pa.w; xx += 6) {
      if (t > 0.45) {
        x.fillStyle = `rgba(120,20,80,${(t - 0.45) * 0.35})`;
        x.fillRect(xx, yy, 2, 2);
      }
    }
  }
  await drawSvg(x, portraitSVG(pa.w, pa.h + 400, { scale: 1.22, cx: pa.w / 2, cy: 250 }), pa.x, pa.y);
  x.restore();
  // caption bar
  const cy = pa.y + pa.h + 8;
  x.fillStyle = '#f4f2ee';
  x.fillRect(12, cy, SW - 24, SH - cy - 12);
  x.fillStyle = '#808080';
  x.fillRect(12, cy, SW - 24, 2);
  x.fillRect(12, cy, 2, SH - cy - 12);
  x.textAlign = 'left';
  x.textBaseline = 'alphabetic';
  x.fillStyle = '#111';
  x.font = '34px Spartan';
  x.fillText('MABEL v2', 26, cy + 36);
  x.font = '17px Spartan';
  x.fillStyle = '#444';
  x.fillText('MODEL HLR-2 \u00B7 LOOP REVIVER', 26, cy + 62);
  // tiny pixel heart at the right of the caption
  x.fillStyle = '#ff4f6a';
  const hp = 'M1 0h2v1h1V0h2v1h1v2H6v1H5v1H4v1H3V5H2V4H1V3H0V1h1z';
  x.save();
  x.translate(SW - 80, cy + 20);
  x.scale(6, 6);
  x.fill(new Path2D(hp));
  x.restore();
  return c;
}
