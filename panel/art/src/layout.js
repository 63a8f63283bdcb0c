// Where things sit on the 2752 x 1536 faceplate. The art paints wells and legends around the
// controls; the page's build places its knobs from KNOBS.
export const W = 2752;
export const H = 1536;

export const BAYS = {
  blue: { x: 40, y: 140, w: 712, h: 1322, title: 'SAMP-ULATION', top: '#2b557e', bottom: '#152c45', head: '#0d1f33', accent: '#8ec5ff' },
  purple: { x: 782, y: 392, w: 592, h: 1070, title: 'STRETCH', top: '#51306b', bottom: '#28153a', head: '#1c0c29', accent: '#e8b6f0' },
  red: { x: 1388, y: 392, w: 684, h: 1070, title: 'TAPE EMULATION', top: '#6e2222', bottom: '#3a0f0f', head: '#260808', accent: '#ff8a8a' },
  green: { x: 2086, y: 392, w: 626, h: 1070, title: 'OUTPUT & MUTE', top: '#1f5a33', bottom: '#10321d', head: '#0a2213', accent: '#8dff6a' },
};

// Knobs: the parameter, centre x, y, size, label centre y (for keeping the tick ring clear of it),
// label size and readout centre y. The page places its knobs, labels and readouts from these too.
export const KNOBS = [
  { param: 'Input_Gain', x: 205, y: 303, s: 118, ly: 231, lsz: 18, ry: 390 },
  { param: 'Output_Gain', x: 395, y: 303, s: 118, ly: 231, lsz: 18, ry: 390 },
  { param: 'Stretch', x: 956, y: 629, s: 196, ly: 504, lsz: 18, ry: 759 },
  { param: 'Grain_Size', x: 1201, y: 629, s: 196, ly: 504, lsz: 18, ry: 759 },
  { param: 'Repitch', x: 865, y: 1315, s: 87, ly: 1254, lsz: 16, ry: 1378 },
  { param: 'Fade', x: 1294, y: 1315, s: 87, ly: 1254, lsz: 16, ry: 1378 },
  { param: 'Tape_Mix', x: 1937, y: 561, s: 128, ly: 471, lsz: 18, ry: 657 },
  { param: 'Tape_Drive', x: 1553, y: 924, s: 98, ly: 851, lsz: 16, ry: 1003 },
  { param: 'Tape_Bias', x: 1686, y: 924, s: 98, ly: 851, lsz: 16, ry: 1003 },
  { param: 'Wow_Flutter', x: 1818, y: 924, s: 98, ly: 851, lsz: 16, ry: 1003 },
  { param: 'Tape_Wear', x: 1953, y: 924, s: 98, ly: 851, lsz: 16, ry: 1003 },
  { param: 'Stop_Time', x: 1517, y: 1315, s: 87, ly: 1254, lsz: 16, ry: 1378 },
  { param: 'Stop_Curve', x: 1972, y: 1315, s: 87, ly: 1254, lsz: 16, ry: 1378 },
  { param: 'Volume', x: 2539, y: 750, s: 128, ly: 644, lsz: 18, ry: 864 },
];

export const DEVICE_LIST = { x: 84, y: 425, w: 632, h: 1000 };
export const HAZARD = { y0: 1046, y1: 1072 };
export const TITLE_HIT = { x: 1038, y: 30, w: 710, h: 245 };
// Cassette outline polygon (absolute), from the hit area 1395, 398.
export const CASSETTE_POLY = [[1395, 555], [1702, 398], [1818, 592], [1505, 768]];
export const FACE_BOX = { x: W - 643, y: 0, w: 643, h: 460 };
export const FLOOR_Y = 1430; // the buddy cat's feet
export const MAKER_SLOT = { cx: 1407, y: 1484, w: 620, h: 46 };

// Mabel's face centre on the faceplate; her whole figure is drawn around it.
export const MABEL = { x: 2262, y: 290 };
