// The front view of a skin, cut from its texture: which rectangle of the image goes where on
// a 16 × 32 grid of skin pixels. A 64 × 32 texture (the format before separate left limbs and
// overlay layers) lends its right arm and leg to the left side, unmirrored.
import type { SkinModel } from './builtins';

export const GRID_WIDTH = 16;
export const GRID_HEIGHT = 32;
/** Canvas pixels per skin pixel. */
export const THUMB_SCALE = 4;

export interface FaceCopy {
  /** Source rectangle in the texture. */
  sx: number;
  sy: number;
  w: number;
  h: number;
  /** Place on the grid. */
  gx: number;
  gy: number;
}

const face = (sx: number, sy: number, w: number, h: number, gx: number, gy: number): FaceCopy => ({ sx, sy, w, h, gx, gy });

/** The copies in drawing order: each base layer before its overlay. */
export function frontFaces(model: SkinModel, imageHeight: number): FaceCopy[] {
  const modern = imageHeight >= 64;
  const w = model === 'slim' ? 3 : 4;
  const rightArmX = model === 'slim' ? 1 : 0;
  const faces = [face(8, 8, 8, 8, 4, 0), face(40, 8, 8, 8, 4, 0), face(20, 20, 8, 12, 4, 8)];
  if (modern) faces.push(face(20, 36, 8, 12, 4, 8));
  faces.push(face(44, 20, w, 12, rightArmX, 8));
  if (modern) faces.push(face(44, 36, w, 12, rightArmX, 8));
  if (modern) faces.push(face(36, 52, w, 12, 12, 8), face(52, 52, w, 12, 12, 8));
  else faces.push(face(44, 20, w, 12, 12, 8));
  faces.push(face(4, 20, 4, 12, 4, 20));
  if (modern) faces.push(face(4, 36, 4, 12, 4, 20));
  if (modern) faces.push(face(20, 52, 4, 12, 8, 20), face(4, 52, 4, 12, 8, 20));
  else faces.push(face(4, 20, 4, 12, 8, 20));
  return faces;
}

/** Draws the front view of `image` over the whole canvas, each skin pixel as a square block. */
export function drawSkinFront(ctx: CanvasRenderingContext2D, image: HTMLImageElement, model: SkinModel) {
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  ctx.imageSmoothingEnabled = false;
  for (const f of frontFaces(model, image.naturalHeight)) {
    ctx.drawImage(image, f.sx, f.sy, f.w, f.h, f.gx * THUMB_SCALE, f.gy * THUMB_SCALE, f.w * THUMB_SCALE, f.h * THUMB_SCALE);
  }
}
