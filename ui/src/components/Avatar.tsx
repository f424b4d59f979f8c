import { useEffect, useRef, useState } from 'react';
import { STEVE_TEXTURE_URL } from '../lib/skins';

interface AvatarProps {
  skin?: string | null;
  username?: string | null;
  size?: number;
  className?: string;
}

/** A player's face (with hat layer) cut from a skin texture; a letter until it has loaded. */
export function Avatar({ skin, username, size = 28, className = '' }: AvatarProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const source = skin || STEVE_TEXTURE_URL;
  // The texture whose face the canvas shows; a new texture is not drawn until it loads.
  const [drawnSource, setDrawnSource] = useState<string | null>(null);
  const drawn = drawnSource === source;
  const letter = username && username.length > 0 ? username[0].toUpperCase() : '?';

  useEffect(() => {
    let alive = true;
    const img = new Image();
    img.crossOrigin = 'anonymous';
    img.onload = () => {
      const canvas = canvasRef.current;
      if (!alive || !canvas) return;
      const ctx = canvas.getContext('2d');
      if (!ctx) return;
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(img, 8, 8, 8, 8, 0, 0, canvas.width, canvas.height);
      ctx.drawImage(img, 40, 8, 8, 8, 0, 0, canvas.width, canvas.height);
      setDrawnSource(source);
    };
    img.src = source;
    return () => {
      alive = false;
      img.onload = null;
    };
  }, [source]);

  return (
    <span
      className={`relative inline-flex shrink-0 items-center justify-center overflow-hidden rounded-full border border-line bg-hover ${className}`}
      style={{ width: size, height: size }}
      data-avatar-drawn={drawn ? 'true' : 'false'}
    >
      <canvas
        ref={canvasRef}
        width={28}
        height={28}
        className="pixelated absolute inset-0 h-full w-full"
        style={{ visibility: drawn ? 'visible' : 'hidden' }}
      />
      {!drawn && (
        <span className="quarn-avatar-letter text-[11px] font-semibold text-soft" aria-hidden="true">
          {letter}
        </span>
      )}
    </span>
  );
}
