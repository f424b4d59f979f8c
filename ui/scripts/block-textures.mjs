// Draws the 16×16 block textures of the instance icons and writes them as PNG data URLs
// into src/components/blockTextures.ts. The pixels are generated here from small palettes
// and a seeded random source, so every run gives the same images.
// Run: node scripts/block-textures.mjs
import { deflateSync } from 'node:zlib';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const N = 16;

function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const hex = (h) => [parseInt(h.slice(1, 3), 16), parseInt(h.slice(3, 5), 16), parseInt(h.slice(5, 7), 16), 255];

function canvas(fill) {
  return Array.from({ length: N * N }, () => [...fill]);
}

const pick = (r, palette) => hex(palette[Math.floor(r() * palette.length)]);

function noise(seed, palette, weights) {
  const r = rng(seed);
  return canvas([0, 0, 0, 255]).map(() => {
    if (!weights) return pick(r, palette);
    let x = r();
    for (let i = 0; i < palette.length; i++) {
      x -= weights[i];
      if (x <= 0) return hex(palette[i]);
    }
    return hex(palette[palette.length - 1]);
  });
}

const set = (img, x, y, c) => {
  if (x >= 0 && x < N && y >= 0 && y < N) img[y * N + x] = typeof c === 'string' ? hex(c) : c;
};

function planks(seed) {
  const r = rng(seed);
  const tones = ['#b8945f', '#af8a55', '#a27f4d', '#9a7648', '#bc9862'];
  const img = canvas([0, 0, 0, 255]);
  for (let band = 0; band < 4; band++) {
    const base = tones[band % tones.length];
    for (let y = band * 4; y < band * 4 + 4; y++) {
      for (let x = 0; x < N; x++) {
        const v = r();
        set(img, x, y, v < 0.18 ? '#9c7548' : v > 0.9 ? '#c4a06a' : base);
      }
    }
    // seam under each board and the board ends, offset from band to band
    for (let x = 0; x < N; x++) set(img, x, band * 4 + 3, '#6f5231');
    const cut = (band * 7 + 3) % N;
    for (let y = band * 4; y < band * 4 + 3; y++) set(img, cut, y, '#7b5b36');
    set(img, (cut + 5) % N, band * 4 + 1, '#8a673d');
  }
  return img;
}

function stone(seed) {
  const img = noise(seed, ['#7f7f7f', '#747474', '#8a8a8a', '#6b6b6b', '#949494'], [0.34, 0.26, 0.2, 0.12, 0.08]);
  const r = rng(seed + 1);
  for (let i = 0; i < 7; i++) {
    const x = Math.floor(r() * N);
    const y = Math.floor(r() * N);
    set(img, x, y, '#5e5e5e');
    set(img, x + 1, y, '#666666');
  }
  return img;
}

function dirt(seed) {
  const img = noise(seed, ['#86603f', '#7a5536', '#966c4a', '#6b4a2e', '#a07954'], [0.32, 0.26, 0.2, 0.14, 0.08]);
  const r = rng(seed + 7);
  for (let i = 0; i < 6; i++) set(img, Math.floor(r() * N), Math.floor(r() * N), '#5c3f27');
  return img;
}

function grassTop(seed) {
  // grey scale: the icon tints it green when drawing the top face
  return noise(seed, ['#9c9c9c', '#8d8d8d', '#a9a9a9', '#7e7e7e', '#b5b5b5'], [0.3, 0.25, 0.2, 0.15, 0.1]);
}

function grassSide(seed) {
  const img = dirt(seed);
  const r = rng(seed + 3);
  const greens = ['#5d9a3a', '#6aa844', '#548c33', '#72b34b'];
  for (let x = 0; x < N; x++) {
    const depth = 3 + Math.floor(r() * 3) - (x % 5 === 0 ? 1 : 0);
    for (let y = 0; y < depth; y++) set(img, x, y, greens[Math.floor(r() * greens.length)]);
  }
  return img;
}

function bricks() {
  const img = canvas(hex('#9c9590'));
  const r = rng(41);
  const reds = ['#96503e', '#8a4535', '#a35a46', '#7f3f30'];
  for (let row = 0; row < 4; row++) {
    const y0 = row * 4;
    const off = row % 2 === 0 ? 0 : 4;
    for (let y = y0; y < y0 + 3; y++) {
      for (let x = 0; x < N; x++) {
        const brick = Math.floor((x + off) / 8);
        const tone = reds[(brick + row * 3) % reds.length];
        set(img, x, y, r() < 0.15 ? '#b06552' : tone);
      }
    }
    for (let x = 0; x < N; x++) set(img, x, y0 + 3, r() < 0.3 ? '#a8a19b' : '#8f8883');
    for (let y = y0; y < y0 + 3; y++) set(img, (8 - off + 16) % 8 === 0 ? (off === 0 ? 7 : 3) : 7, y, '#938c86');
    const mortar = off === 0 ? [7, 15] : [3, 11];
    for (const mx of mortar) for (let y = y0; y < y0 + 3; y++) set(img, mx, y, '#948d87');
  }
  return img;
}

function diamond() {
  const img = noise(23, ['#62dbd5', '#4fcbc6', '#74e8e1', '#3fb8b3'], [0.35, 0.3, 0.2, 0.15]);
  for (let i = 0; i < N; i++) {
    set(img, i, 0, '#a6fff8');
    set(img, 0, i, '#a6fff8');
    set(img, i, 15, '#2b8f8b');
    set(img, 15, i, '#2b8f8b');
  }
  // facets
  const sparkle = [[3, 3], [4, 3], [3, 4], [11, 5], [12, 5], [11, 6], [6, 11], [7, 11], [6, 12], [12, 12]];
  for (const [x, y] of sparkle) set(img, x, y, '#e8fffd');
  const shade = [[4, 4], [12, 6], [7, 12], [13, 13], [9, 2], [2, 9]];
  for (const [x, y] of shade) set(img, x, y, '#2f9f9a');
  return img;
}

// Dark enough to read as obsidian, light enough (with its violet glints) to stand out on the
// dark themes' tiles.
function obsidian(seed) {
  const img = noise(seed, ['#1e1830', '#282040', '#171226', '#33294f', '#463868'], [0.3, 0.28, 0.18, 0.16, 0.08]);
  const r = rng(seed + 5);
  for (let i = 0; i < 7; i++) {
    const x = Math.floor(r() * 14);
    const y = Math.floor(r() * 14);
    set(img, x, y, '#7a5fb4');
    set(img, x + 1, y, '#5a4690');
    set(img, x + 1, y + 1, '#3a2d5e');
  }
  return img;
}

function craftingTop() {
  const img = planks(71);
  // darker border and a 3×3 grid of the work surface
  for (let i = 0; i < N; i++) {
    set(img, i, 0, '#5b4128');
    set(img, i, 15, '#5b4128');
    set(img, 0, i, '#5b4128');
    set(img, 15, i, '#5b4128');
  }
  for (let i = 1; i < 15; i++) {
    for (const g of [5, 10]) {
      set(img, g, i, '#6f4f2f');
      set(img, i, g, '#6f4f2f');
    }
  }
  for (let y = 1; y < 15; y++) for (let x = 1; x < 15; x++) if ((x + y) % 7 === 0) set(img, x, y, '#c9a56c');
  return img;
}

function craftingSide() {
  const img = planks(83);
  for (let x = 0; x < N; x++) {
    set(img, x, 0, '#5b4128');
    set(img, x, 1, '#6f4f2f');
  }
  // a saw on the left, a hammer on the right
  for (let y = 4; y < 12; y++) set(img, 3, y, '#c8c8c8');
  for (let y = 4; y < 12; y += 2) set(img, 4, y, '#9a9a9a');
  set(img, 3, 12, '#6b4a2a');
  set(img, 3, 13, '#6b4a2a');
  for (let y = 6; y < 14; y++) set(img, 11, y, '#6b4a2a');
  for (let x = 9; x < 14; x++) {
    set(img, x, 4, '#8e8e8e');
    set(img, x, 5, '#b4b4b4');
  }
  return img;
}

function crc32(buf) {
  let c;
  const table = [];
  for (let n = 0; n < 256; n++) {
    c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  let crc = 0xffffffff;
  for (const b of buf) crc = table[(crc ^ b) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

function png(img) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(N, 0);
  ihdr.writeUInt32BE(N, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc(N * (N * 4 + 1));
  for (let y = 0; y < N; y++) {
    raw[y * (N * 4 + 1)] = 0;
    for (let x = 0; x < N; x++) raw.set(img[y * N + x], y * (N * 4 + 1) + 1 + x * 4);
  }
  const sig = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([sig, chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

const textures = {
  oakPlanks: planks(11),
  grassTop: grassTop(17),
  grassSide: grassSide(19),
  craftingTableTop: craftingTop(),
  craftingTableSide: craftingSide(),
  diamond: diamond(),
  obsidian: obsidian(29),
  stone: stone(31),
  dirt: dirt(37),
  bricks: bricks(),
};

const lines = [
  '// Generated by scripts/block-textures.mjs: 16×16 PNG textures drawn for this launcher.',
  '// Do not edit by hand; change the generator and run it again.',
  '',
];
for (const [name, img] of Object.entries(textures)) {
  lines.push(`export const ${name} = 'data:image/png;base64,${png(img).toString('base64')}';`);
}
const here = path.dirname(fileURLToPath(import.meta.url));
writeFileSync(path.join(here, '..', 'src', 'components', 'blockTextures.ts'), lines.join('\n') + '\n');
console.log('wrote', Object.keys(textures).length, 'textures');
