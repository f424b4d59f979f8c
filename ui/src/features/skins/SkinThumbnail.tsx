// A tile's picture of a skin: its front view drawn pixel by pixel on a small canvas. A new
// image replaces the drawing only once it has loaded.
import { useEffect, useRef } from 'react';
import type { SkinModel } from './builtins';
import { GRID_HEIGHT, GRID_WIDTH, THUMB_SCALE, drawSkinFront } from './thumbnail';

export function SkinThumbnail({ src, model, className = '' }: { src: string; model: SkinModel; className?: string }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    let alive = true;
    const image = new Image();
    image.crossOrigin = 'anonymous';
    image.onload = () => {
      const ctx = canvasRef.current?.getContext('2d');
      if (!alive || !ctx) return;
      drawSkinFront(ctx, image, model);
      ctx.canvas.dataset.drawn = 'true';
    };
    image.src = src;
    return () => {
      alive = false;
      image.onload = null;
    };
  }, [src, model]);
  return (
    <canvas
      ref={canvasRef}
      width={GRID_WIDTH * THUMB_SCALE}
      height={GRID_HEIGHT * THUMB_SCALE}
      aria-hidden="true"
      className={`pixelated ${className}`}
      data-skin-thumb
    />
  );
}
