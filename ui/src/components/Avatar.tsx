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
  const [drawn, setDrawn] = useState(false);
  const source = skin || STEVE_TEXTURE_URL;
  const letter = username && username.length > 0 ? username[0].toUpperCase() : '?';

  useEffect(() => {
    let alive = true;
    setDrawn(false);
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
      setDrawn(true);
    };
    img.onerror = () => {
      if (alive) setDrawn(false);
    };
    img.src = source;
    return () => {
      alive = false;
      img.onload = null;
      img.onerror = null;
    };
  }, [source]);

  return (
    <span
      className={`relative inline-flex shrink-0 items-center justify-center overflow-hidden rounded-full border border-white/[0.1] bg-[#1E2330] ${className}`}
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
        <span className="quarn-avatar-letter text-[11px] font-semibold text-slate-300" aria-hidden="true">
          {letter}
        </span>
      )}
    </span>
  );
}
