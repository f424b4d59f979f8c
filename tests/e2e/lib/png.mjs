// Small PNG pictures made in code for the view tests: player skins whose body parts have
// colours of their own (so that a drawing of them can be checked pixel by pixel) and
// landscape-like screenshots.
import { crc32, deflateSync } from 'node:zlib';

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A PNG of RGBA pixels (`rgba` holds width × height × 4 bytes). */
export function encodePng(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

export const dataUrl = (png) => `data:image/png;base64,${png.toString('base64')}`;

class Canvas {
  constructor(width, height) {
    this.width = width;
    this.height = height;
    this.pixels = Buffer.alloc(width * height * 4);
  }
  fill(x, y, w, h, [r, g, b, a = 255]) {
    for (let j = y; j < y + h; j++) {
      for (let i = x; i < x + w; i++) {
        const o = (j * this.width + i) * 4;
        this.pixels[o] = r;
        this.pixels[o + 1] = g;
        this.pixels[o + 2] = b;
        this.pixels[o + 3] = a;
      }
    }
  }
  png() {
    return encodePng(this.width, this.height, this.pixels);
  }
}

/** Colours of a test skin: every part that the front view draws has one of its own. */
export const SKIN_PARTS = {
  skin: [214, 160, 120],
  hair: [70, 44, 28],
  eye: [40, 60, 190],
  shirt: [28, 160, 150],
  rightArm: [230, 190, 60],
  leftArm: [200, 60, 160],
  pants: [52, 64, 160],
  leftLeg: [120, 40, 40],
  shoe: [60, 60, 70],
};

/** A player skin texture: 64 × 64, or 64 × 32 in the format without left limbs and overlays. */
export function skinTexture({ legacy = false, tint = [0, 0, 0] } = {}) {
  const c = new Canvas(64, legacy ? 32 : 64);
  const p = Object.fromEntries(Object.entries(SKIN_PARTS).map(([k, v]) => [k, v.map((x, i) => Math.min(255, x + tint[i]))]));
  // head: skin all round, hair on top and on the upper rows, eyes on the face
  c.fill(0, 8, 32, 8, p.skin);
  c.fill(8, 0, 16, 8, p.hair);
  c.fill(0, 8, 32, 2, p.hair);
  c.fill(9, 12, 2, 1, p.eye);
  c.fill(13, 12, 2, 1, p.eye);
  // body and right limbs
  c.fill(16, 16, 24, 16, p.shirt);
  c.fill(40, 16, 16, 16, p.rightArm);
  c.fill(0, 16, 16, 16, p.pants);
  c.fill(0, 30, 16, 2, p.shoe);
  if (!legacy) {
    c.fill(32, 48, 16, 16, p.leftArm);
    c.fill(16, 48, 16, 16, p.leftLeg);
    c.fill(16, 62, 16, 2, p.shoe);
  }
  return c.png();
}

/** A landscape-like picture (sky, hills, ground) whose colours follow `seed`. */
export function scenery(width, height, seed = 0) {
  const c = new Canvas(width, height);
  const hue = (seed * 47) % 360;
  const rgb = (h, s, l) => {
    const k = (n) => (n + h / 30) % 12;
    const a = s * Math.min(l, 1 - l);
    const f = (n) => l - a * Math.max(-1, Math.min(k(n) - 3, Math.min(9 - k(n), 1)));
    return [Math.round(f(0) * 255), Math.round(f(8) * 255), Math.round(f(4) * 255)];
  };
  for (let y = 0; y < height; y++) {
    const t = y / height;
    c.fill(0, y, width, 1, rgb((hue + 200) % 360, 0.55, 0.75 - t * 0.35));
  }
  for (let x = 0; x < width; x++) {
    const hill = Math.round(height * (0.55 + 0.08 * Math.sin((x / width) * 6 + seed) + 0.04 * Math.sin((x / width) * 17 + seed * 2)));
    for (let y = hill; y < height; y++) {
      const depth = (y - hill) / (height - hill + 1);
      c.fill(x, y, 1, 1, rgb((hue + 100) % 360, 0.45, 0.42 - depth * 0.22));
    }
  }
  return c.png();
}
