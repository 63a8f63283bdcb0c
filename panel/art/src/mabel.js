// Mabel, our mascot: a cheerful young woman with a dark bob, coral headphones
// round her neck and a mustard hoodie with a pixel heart. Drawn as SVG in her own
// coordinates (origin at the centre of her face, y down), so the same head serves
// the faceplate figure, the expression variants, the sticker and the splash.
import { drawSvg, svgImage } from './lib.js';
import { W, H, MABEL } from './layout.js';

const INK = '#2a1a22';
const SKIN = '#ffe3d1';
const SKIN_SH = '#f4bca5';
const HAIR = '#231d30';
const HAIR_HI = '#4d4470';
const HOODIE = '#f0b43c';
const HOODIE_SH = '#c88a22';
const DENIM = '#41608f';
const DENIM_SH = '#2c4368';
const PHONES = '#ff6b5a';

function linearDef(id, x2, y2, stops) {
  const s = stops.map(([offset, color]) => `<stop offset="${offset}" stop-color="${color}"/>`).join('');
  return `<linearGradient id="${id}" x1="0" y1="0" x2="${x2}" y2="${y2}">
    ${s}
  </linearGradient>`;
}

const defs = `
<defs>
  ${linearDef('iris', 0, 1, [[0, '#2b140c'], ['.55', '#7a3f22'], [1, '#d8904a']])}
  ${linearDef('hair', 1, 1, [[0, '#342b48'], [1, HAIR]])}
  ${linearDef('hood', 1, 0, [[0, '#f7c75c'], ['.6', HOODIE], [1, '#d99a2c']])}
  ${linearDef('denim', 1, 0, [[0, '#5474a6'], [1, DENIM_SH]])}
  <radialGradient id="cone" cx=".4" cy=".35"><stop offset="0" stop-color="#4a474f"/><stop offset="1" stop-color="#16151a"/></radialGradient>
  <radialGradient id="cap" cx=".35" cy=".3"><stop offset="0" stop-color="#8a8790"/><stop offset="1" stop-color="#1e1d22"/></radialGradient>
  <radialGradient id="blush"><stop offset="0" stop-color="#ff7d95" stop-opacity=".75"/><stop offset="1" stop-color="#ff7d95" stop-opacity="0"/></radialGradient>
  <radialGradient id="blushHot"><stop offset="0" stop-color="#ff4d6d" stop-opacity=".95"/><stop offset="1" stop-color="#ff4d6d" stop-opacity="0"/></radialGradient>
</defs>`;

const S = `stroke="${INK}" stroke-width="4" stroke-linejoin="round" stroke-linecap="round"`;
const S3 = `stroke="${INK}" stroke-width="3" stroke-linejoin="round" stroke-linecap="round"`;

// ---- head -----------------------------------------------------------------

const FACE = 'M -84,-70 C -90,-20 -88,22 -76,50 C -62,80 -30,98 0,101 C 30,98 62,80 76,50 C 88,22 90,-20 84,-70 C 60,-122 -60,-122 -84,-70 Z';

const BOB_BACK = 'M -120,142 C -136,80 -142,-20 -126,-84 C -110,-152 -52,-180 0,-180 C 52,-180 110,-152 126,-84 C 142,-20 136,80 120,142 C 104,154 84,150 72,138 L 40,150 L -40,150 L -72,138 C -84,150 -104,154 -120,142 Z';
const BUN_BACK = 'M -97,-36 C -106,-118 -60,-174 0,-174 C 60,-174 106,-118 97,-36 C 94,-12 90,6 84,12 L -84,12 C -90,6 -94,-12 -97,-36 Z';

const BANGS = `M -98,-56 C -104,-122 -62,-170 0,-170 C 62,-170 106,-124 100,-56
  Q 94,-40 88,-24 Q 80,-40 70,-50 Q 64,-34 56,-20 Q 48,-38 36,-50 Q 28,-32 18,-18
  Q 10,-36 0,-48 Q -8,-32 -18,-18 Q -26,-36 -36,-50 Q -44,-34 -54,-22 Q -62,-38 -70,-50
  Q -78,-38 -86,-26 Q -92,-40 -98,-56 Z`;

const LOCK_L_LONG = 'M -96,-64 C -108,-10 -106,60 -98,124 Q -90,112 -82,104 C -80,50 -78,-10 -72,-52 Z';
const LOCK_L_SHORT = 'M -96,-64 C -106,-20 -104,20 -96,58 Q -88,48 -82,42 C -80,10 -78,-20 -72,-52 Z';

function mirrorPath(d) {
  return d.replace(/(-?\d+(?:\.\d+)?),(-?\d+(?:\.\d+)?)/g, (_, a, b) => `${-parseFloat(a)},${b}`);
}

// One eye drawn as her right-hand (viewer's right) eye; the other is mirrored.
// lid: y of a straight upper lid for half-lidded looks; tilt lowers its inner end.
function eyeOpen(ex, ey, { look = 0, irisScale = 1, lid = null, tilt = 3 } = {}) {
  const sx = ex < 0 ? -1 : 1;
  const id = `eye${sx < 0 ? 'L' : 'R'}${lid === null ? '' : 'l'}${Math.round(irisScale * 100)}`;
  const white = 'M -20,-4 C -18,-26 18,-28 21,-6 C 22,14 12,26 0,26 C -13,26 -22,14 -20,-4 Z';
  const ir = 13 * irisScale, irY = 17 * irisScale;
  const ix = look * sx;
  const lidRect = lid === null ? '' : `<path d="M -30,-40 L 30,-40 L 30,${lid - tilt} L -30,${lid + tilt} Z" fill="${SKIN}"/>`;
  const lidLine = lid === null
    ? `<path d="M -24,-2 C -20,-28 20,-31 26,-8 L 30,-14" fill="none" stroke="${INK}" stroke-width="6" stroke-linecap="round"/>`
    : `<path d="M -25,${lid + tilt} L 27,${lid - tilt} L 31,${lid - tilt - 5}" fill="none" stroke="${INK}" stroke-width="6.5" stroke-linecap="round" stroke-linejoin="round"/>`;
  return `<g transform="translate(${ex},${ey}) scale(${sx},1)">
  <clipPath id="${id}"><path d="${white}"/></clipPath>
  <path d="${white}" fill="#fffdf8"/>
  <g clip-path="url(#${id})">
    <ellipse cx="${ix}" cy="4" rx="${ir}" ry="${irY}" fill="url(#iris)"/>
    <ellipse cx="${ix}" cy="5" rx="${ir * 0.45}" ry="${irY * 0.5}" fill="#1a0c08"/>
    <circle cx="${ix - ir * 0.35 * sx}" cy="${-irY * 0.35}" r="${5 * Math.max(0.7, irisScale)}" fill="#fff"/>
    <circle cx="${ix + ir * 0.4 * sx}" cy="${irY * 0.5}" r="2.4" fill="#fff" opacity=".9"/>
    <path d="M -24,-30 L 24,-30 L 24,-12 Q 0,-4 -24,-12 Z" fill="#000" opacity=".12"/>
    ${lidRect}
  </g>
  ${lidLine}
  <path d="M -12,29 Q 0,31 10,28" fill="none" stroke="${INK}" stroke-width="2.2" stroke-linecap="round" opacity=".7"/>
  </g>`;
}

function eyeClosedHappy(ex, ey) {
  const sx = ex < 0 ? -1 : 1;
  return `<g transform="translate(${ex},${ey}) scale(${sx},1)">
  <path d="M -20,8 Q 0,-16 20,8" fill="none" stroke="${INK}" stroke-width="6" stroke-linecap="round"/>
  <path d="M 18,2 L 27,-4" stroke="${INK}" stroke-width="4" stroke-linecap="round"/></g>`;
}

function brows(kind) {
  const b = (d) => `<path d="${d}" fill="none" stroke="${HAIR}" stroke-width="5" stroke-linecap="round"/>`;
  switch (kind) {
    case 'happy': return b('M -58,-34 Q -40,-44 -22,-36') + b('M 22,-36 Q 40,-44 58,-34');
    case 'smug': return b('M -58,-28 Q -40,-30 -22,-26') + b('M 22,-38 Q 42,-50 60,-40');
    case 'surprised': return b('M -60,-40 Q -40,-54 -20,-42') + b('M 20,-42 Q 40,-54 60,-40');
    case 'cross': return `<path d="M -62,-42 L -20,-24" stroke="${HAIR}" stroke-width="7" stroke-linecap="round"/><path d="M 62,-42 L 20,-24" stroke="${HAIR}" stroke-width="7" stroke-linecap="round"/>`;
    default: return b('M -58,-32 Q -40,-40 -22,-33') + b('M 22,-33 Q 40,-40 58,-32');
  }
}

function blush(strong = false, lines = false) {
  const g = strong ? 'url(#blushHot)' : 'url(#blush)';
  let s = `<ellipse cx="-56" cy="40" rx="${strong ? 24 : 18}" ry="${strong ? 12 : 9}" fill="${g}"/><ellipse cx="56" cy="40" rx="${strong ? 24 : 18}" ry="${strong ? 12 : 9}" fill="${g}"/>`;
  if (lines) {
    for (const cx of [-56, 56]) {
      for (const dx of [-10, 0, 10]) s += `<path d="M ${cx + dx - 4},${46} L ${cx + dx + 4},${34}" stroke="#d8304e" stroke-width="2.5" stroke-linecap="round"/>`;
    }
  }
  return s;
}

// Marks drawn over the hair (so the bangs do not hide them).
const EXTRAS = {
  stop: `<path d="M 70,-46 Q 80,-26 73,-16 Q 62,-20 70,-46 Z" fill="#bfe8ff" stroke="${INK}" stroke-width="2.5"/>
         <path d="M 69,-30 Q 68,-24 71,-21" fill="none" stroke="#fff" stroke-width="2" stroke-linecap="round"/>`,
  mute: `<g transform="translate(26,-120) rotate(12)" stroke="#e0283c" stroke-width="6" stroke-linecap="round" fill="none">
           <path d="M -15,-4 Q -4,-4 -4,-15"/><path d="M 4,-15 Q 4,-4 15,-4"/><path d="M 15,4 Q 4,4 4,15"/><path d="M -4,15 Q -4,4 -15,4"/>
         </g>`,
};

const BROWS = { smile: 'happy', grin: 'smug', stop: 'surprised', mute: 'cross' };

function face(expr) {
  const nose = `<path d="M 3,40 Q 6,46 1,48" fill="none" stroke="#d48a78" stroke-width="3" stroke-linecap="round"/>`;
  switch (expr) {
    case 'smile':
      return eyeClosedHappy(-40, 10) + eyeClosedHappy(40, 10) + blush(true) + nose +
        `<path d="M -28,56 Q 0,98 28,56 Q 0,64 -28,56 Z" fill="#7d1f33" ${S3}/>
         <path d="M -14,76 Q 0,90 14,76 Q 0,70 -14,76 Z" fill="#ff8a9a"/>`;
    case 'grin':
      return eyeOpen(-40, 10, { look: 7, lid: -4 }) + eyeOpen(40, 10, { look: 7, lid: -8 }) + blush(false) + nose +
        `<path d="M -20,66 Q 6,74 28,56" fill="none" stroke="${INK}" stroke-width="4.5" stroke-linecap="round"/>
         <path d="M 4,67 Q 16,66 25,59 L 22,66 Q 14,70 6,70 Z" fill="#fff" stroke="${INK}" stroke-width="2"/>
         <path d="M 28,56 Q 33,56 34,51" fill="none" stroke="${INK}" stroke-width="2.5" stroke-linecap="round"/>`;
    case 'stop':
      return eyeOpen(-40, 8, { irisScale: 0.62 }) + eyeOpen(40, 8, { irisScale: 0.62 }) + blush(true, true) + nose +
        `<ellipse cx="0" cy="70" rx="9" ry="11" fill="#7d1f33" ${S3}/>`;
    case 'mute':
      return eyeOpen(-40, 12, { look: 0, lid: -2 }) + eyeOpen(40, 12, { look: 0, lid: -2 }) + blush(false) + nose +
        `<path d="M -20,74 Q 0,58 20,74" fill="none" stroke="${INK}" stroke-width="5" stroke-linecap="round"/>`;
    default:
      return eyeOpen(-40, 10) + eyeOpen(40, 10) + blush(false) + nose +
        `<path d="M -22,60 Q 0,86 22,60 Q 0,66 -22,60 Z" fill="#7d1f33" ${S3}/>
         <path d="M -11,74 Q 0,84 11,74 Q 0,70 -11,74 Z" fill="#ff8a9a"/>`;
  }
}

// The hair in front of the face, and the head itself. `bun` ties the bob up.
export function headParts({ expr = 'normal', bun = false } = {}) {
  const back = bun
    ? `<path d="${BUN_BACK}" fill="url(#hair)" ${S}/>
       <circle cx="6" cy="-196" r="54" fill="url(#hair)" ${S}/>
       <path d="M -30,-214 Q 4,-246 40,-214 M -36,-190 Q 6,-226 46,-188 M -24,-168 Q 10,-196 40,-166" fill="none" stroke="${HAIR_HI}" stroke-width="4" stroke-linecap="round"/>
       <path d="M -42,-150 Q 6,-130 52,-150 L 48,-134 Q 6,-114 -38,-134 Z" fill="#ffd84a" ${S3}/>`
    : `<path d="${BOB_BACK}" fill="url(#hair)" ${S}/>`;
  const ears = bun
    ? `<ellipse cx="-86" cy="14" rx="13" ry="21" fill="${SKIN}" ${S3}/><path d="M -88,6 Q -80,14 -88,24" fill="none" stroke="${SKIN_SH}" stroke-width="3"/>
       <ellipse cx="86" cy="14" rx="13" ry="21" fill="${SKIN}" ${S3}/><path d="M 88,6 Q 80,14 88,24" fill="none" stroke="${SKIN_SH}" stroke-width="3"/>
       <circle cx="-88" cy="34" r="4" fill="#ffd84a" ${S3}/><circle cx="88" cy="34" r="4" fill="#ffd84a" ${S3}/>`
    : '';
  const lockL = bun ? LOCK_L_SHORT : LOCK_L_LONG;
  return { back, front: `
  ${ears}
  <path d="${FACE}" fill="${SKIN}" ${S}/>
  <path d="M -70,60 C -50,86 -24,96 0,98 C 24,96 50,86 70,60 C 50,80 24,90 0,92 C -24,90 -50,80 -70,60 Z" fill="${SKIN_SH}" opacity=".6"/>
  ${face(expr)}
  <path d="${lockL}" fill="url(#hair)" ${S}/>
  <path d="${mirrorPath(lockL)}" fill="url(#hair)" ${S}/>
  <path d="${BANGS}" fill="url(#hair)" ${S}/>
  <g opacity=".92">${brows(BROWS[expr] || 'normal')}</g>
  ${EXTRAS[expr] || ''}
  <path d="M -66,-124 Q -20,-150 34,-140 Q 70,-132 84,-110" fill="none" stroke="${HAIR_HI}" stroke-width="7" stroke-linecap="round" opacity=".9"/>
  <path d="M -40,-100 Q -30,-80 -36,-58 M 10,-110 Q 16,-86 8,-60 M 50,-104 Q 58,-86 54,-64" fill="none" stroke="${HAIR_HI}" stroke-width="3" stroke-linecap="round" opacity=".7"/>
  <g transform="translate(76,-96) rotate(18)">
    <path d="M 0,-16 L 5,-5 L 16,-4 L 8,4 L 10,16 L 0,10 L -10,16 L -8,4 L -16,-4 L -5,-5 Z" fill="#ffd84a" ${S3}/>
  </g>` };
}

export function headSVG(opts) {
  const h = headParts(opts);
  return h.back + NECK + h.front;
}

const NECK = `<path d="M -26,60 L 26,60 L 30,150 Q 0,162 -30,150 Z" fill="${SKIN}" ${S}/>`;

function withBody(opts) {
  const h = headParts(opts);
  return `<g transform="rotate(-3 0 130)">${h.back}</g>${bodySVG()}<g transform="rotate(-3 0 130)">${h.front}</g>`;
}

// ---- body -----------------------------------------------------------------

function bodySVG() {
  return `
  <!-- the speaker cabinet she stands on -->
  <g>
    <rect x="-152" y="905" width="304" height="235" rx="10" fill="#1c1a1f" ${S}/>
    <rect x="-140" y="917" width="280" height="211" rx="6" fill="#141216" stroke="#000" stroke-width="2"/>
    <circle cx="0" cy="1022" r="96" fill="#0b0a0d"/>
    <circle cx="0" cy="1022" r="92" fill="#2a282e" stroke="#000" stroke-width="3"/>
    <circle cx="0" cy="1022" r="80" fill="url(#cone)" stroke="#000" stroke-width="2"/>
    <circle cx="0" cy="1022" r="30" fill="url(#cap)" stroke="#000" stroke-width="2"/>
    <path d="M -60,968 Q -30,950 6,956" fill="none" stroke="#fff" stroke-width="3" opacity=".18" stroke-linecap="round"/>
    ${[[-128, 931], [128, 931], [-128, 1114], [128, 1114]].map(([x, y]) => `<circle cx="${x}" cy="${y}" r="6" fill="#9a9ca2" stroke="#000" stroke-width="1.5"/>`).join('')}
    <path d="M -152,918 L -152,905 L -139,905 M 152,918 L 152,905 L 139,905 M -152,1127 L -152,1140 L -139,1140 M 152,1127 L 152,1140 L 139,1140" fill="none" stroke="#c8cace" stroke-width="6"/>
    <rect x="-36" y="1104" width="72" height="16" rx="3" fill="#c9b27a"/>
    <text x="0" y="1117" font-family="sans-serif" font-size="12" font-weight="bold" text-anchor="middle" fill="#2a1a10" letter-spacing="2">OSW 12</text>
  </g>
  <!-- legs: wide jeans with rolled cuffs -->
  <path d="M -106,520 L -6,520 L -12,862 L -128,862 Z" fill="url(#denim)" ${S}/>
  <path d="M 6,520 L 106,520 L 128,862 L 12,862 Z" fill="url(#denim)" ${S}/>
  <path d="M -62,540 Q -58,700 -70,830 M 66,540 Q 62,700 74,830" fill="none" stroke="${DENIM_SH}" stroke-width="3" opacity=".8"/>
  <path d="M -40,600 Q -30,610 -24,640 M 40,600 Q 30,610 24,640" fill="none" stroke="${DENIM_SH}" stroke-width="3" opacity=".6"/>
  <path d="M -124,826 L -10,826 L -10,864 L -128,864 Z" fill="#6f8fbf" ${S3}/>
  <path d="M 10,826 L 124,826 L 128,864 L 10,864 Z" fill="#6f8fbf" ${S3}/>
  <!-- sneakers -->
  <g>
    <path d="M -134,860 C -142,872 -146,884 -140,892 L -8,892 C -4,878 -6,868 -14,860 Z" fill="#fbf7f0" ${S}/>
    <path d="M -142,886 L -6,886 L -6,905 L -144,905 Z" fill="#ff6b7a" ${S}/>
    <path d="M -112,870 L -40,870" stroke="#ff6b7a" stroke-width="4" stroke-linecap="round"/>
    <path d="M 134,860 C 142,872 146,884 140,892 L 8,892 C 4,878 6,868 14,860 Z" fill="#fbf7f0" ${S}/>
    <path d="M 142,886 L 6,886 L 6,905 L 144,905 Z" fill="#ff6b7a" ${S}/>
    <path d="M 112,870 L 40,870" stroke="#ff6b7a" stroke-width="4" stroke-linecap="round"/>
  </g>
  <!-- neck -->
  <path d="M -26,60 L 26,60 L 30,170 L -30,170 Z" fill="${SKIN}" ${S}/>
  <path d="M -26,90 Q 0,112 26,90 L 28,120 Q 0,132 -28,120 Z" fill="${SKIN_SH}"/>
  <!-- hoodie: oversized, bloused over the ribbed hem -->
  <path d="M -120,182 C -96,158 -60,150 -30,150 L 30,150 C 60,150 96,158 120,182 C 146,250 150,380 140,470
           C 136,494 124,504 114,506 L -114,506 C -124,504 -136,494 -140,470 C -150,380 -146,250 -120,182 Z" fill="url(#hood)" ${S}/>
  <path d="M 120,182 C 146,250 150,380 140,470 C 136,494 124,504 114,506 L 92,506 C 116,430 118,280 100,196 Z" fill="${HOODIE_SH}" opacity=".5"/>
  <path d="M -112,498 L 112,498 L 106,530 L -106,530 Z" fill="#e0a233" ${S3}/>
  <path d="${Array.from({ length: 21 }, (_, i) => `M ${-100 + i * 10},502 L ${-99 + i * 9.9},526`).join(' ')}" stroke="${HOODIE_SH}" stroke-width="2" opacity=".7"/>
  <path d="M -60,470 Q -40,484 -20,474 M 30,476 Q 54,486 70,468" fill="none" stroke="${HOODIE_SH}" stroke-width="3" stroke-linecap="round"/>
  <!-- hood folded behind the neck -->
  <path d="M -66,156 C -50,134 50,134 66,156 C 50,176 -50,176 -66,156 Z" fill="${HOODIE_SH}" ${S3}/>
  <!-- pixel heart on the chest -->
  <g transform="translate(-35,230) scale(10)" fill="#ff4f6a">
    <path d="M1 0h2v1h1V0h2v1h1v2H6v1H5v1H4v1H3V5H2V4H1V3H0V1h1z"/>
  </g>
  <!-- drawstrings -->
  <path d="M -16,168 Q -20,210 -14,250 M 16,168 Q 20,210 14,250" fill="none" stroke="#fbf7f0" stroke-width="5" stroke-linecap="round"/>
  <circle cx="-14" cy="254" r="5" fill="#b0b0b0"/><circle cx="14" cy="254" r="5" fill="#b0b0b0"/>
  <!-- sleeves bending to the front pocket, hands inside -->
  <path d="M -120,182 C -156,236 -166,330 -148,404 C -138,436 -106,450 -84,442 L -80,398 C -100,378 -108,320 -102,256 Z" fill="url(#hood)" ${S}/>
  <path d="M 120,182 C 156,236 166,330 148,404 C 138,436 106,450 84,442 L 80,398 C 100,378 108,320 102,256 Z" fill="${HOODIE}" ${S}/>
  <path d="M 120,182 C 156,236 166,330 148,404 C 144,416 136,426 124,432 C 138,360 132,266 112,214 Z" fill="${HOODIE_SH}" opacity=".6"/>
  <path d="M -150,330 Q -138,336 -130,352 M -146,360 Q -136,362 -130,372 M 150,330 Q 138,336 130,352 M 146,360 Q 136,362 130,372" fill="none" stroke="${INK}" stroke-width="2.5" stroke-linecap="round" opacity=".6"/>
  <path d="M -94,392 L 94,392 L 104,478 L -104,478 Z" fill="#e7a935" ${S}/>
  <path d="M -84,398 Q -100,420 -92,446 M 84,398 Q 100,420 92,446" fill="none" stroke="${INK}" stroke-width="3"/>
  <!-- headphones round the neck -->
  <path d="M -70,168 C -60,204 60,204 70,168" fill="none" stroke="#2b2b33" stroke-width="12" stroke-linecap="round"/>
  <g>
    <ellipse cx="-74" cy="166" rx="26" ry="32" transform="rotate(-18 -74 166)" fill="${PHONES}" ${S}/>
    <ellipse cx="-78" cy="166" rx="14" ry="20" transform="rotate(-18 -78 166)" fill="#2b2b33"/>
    <ellipse cx="74" cy="166" rx="26" ry="32" transform="rotate(18 74 166)" fill="${PHONES}" ${S}/>
    <ellipse cx="78" cy="166" rx="14" ry="20" transform="rotate(18 78 166)" fill="#2b2b33"/>
    <path d="M -86,150 Q -80,140 -70,142" fill="none" stroke="#fff" stroke-width="3" opacity=".7" stroke-linecap="round"/>
  </g>`;
}

// Whole figure on a faceplate-sized SVG, feet on the floor line.
export function figureSVG(opts = {}) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">${defs}
  <g transform="translate(${MABEL.x},${MABEL.y})">
    <ellipse cx="0" cy="1142" rx="176" ry="12" fill="#000" opacity=".45"/>
    <ellipse cx="0" cy="906" rx="140" ry="8" fill="#000" opacity=".5"/>
    ${withBody(opts)}
  </g></svg>`;
}

export async function drawMabelFigure(ctx, opts = {}) {
  await drawSvg(ctx, figureSVG(opts), 0, 0);
}

// Head-and-shoulders at any size, for the splash and the terminal picture.
export function portraitSVG(w, h, { scale = 1, cx = w / 2, cy = h / 2, expr = 'normal', bun = false, bg = '' } = {}) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">${defs}${bg}
  <g transform="translate(${cx},${cy}) scale(${scale})">${withBody({ expr, bun })}</g></svg>`;
}

// Die-cut sticker of her head, slightly turned, with a white border.
export async function drawHeadSticker(ctx, cx, cy, scale, rot = -8, expr = 'smile') {
  const size = 460;
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 ${size} ${size}">${defs}
  <filter id="cut" x="-20%" y="-20%" width="140%" height="140%">
    <feMorphology in="SourceAlpha" operator="dilate" radius="12" result="d"/>
    <feFlood flood-color="#fbf7f0"/><feComposite in2="d" operator="in" result="w"/>
    <feGaussianBlur in="d" stdDeviation="6" result="sb"/><feOffset in="sb" dx="4" dy="8" result="so"/>
    <feFlood flood-color="#000" flood-opacity=".55"/><feComposite in2="so" operator="in" result="s"/>
    <feMerge><feMergeNode in="s"/><feMergeNode in="w"/><feMergeNode in="SourceGraphic"/></feMerge>
  </filter>
  <g filter="url(#cut)"><g transform="translate(${size / 2},${size / 2 + 20}) rotate(${rot})">${headSVG({ expr })}</g></g></svg>`;
  const img = await svgImage(svg);
  const s = size * scale;
  ctx.drawImage(img, cx - s / 2, cy - s / 2, s, s);
}
