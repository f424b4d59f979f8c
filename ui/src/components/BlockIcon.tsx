import { useId } from 'react';
import { resolveBlock } from './blocks';

const TOP = 'matrix(1.875 0.9375 -1.875 0.9375 32 2)';
const LEFT = 'matrix(1.875 0.9375 0 1.875 2 17)';
const RIGHT = 'matrix(1.875 -0.9375 0 1.875 32 32)';
const pixelated = { imageRendering: 'pixelated' as const };

/** An isometric cube drawn from the block's 16×16 textures. */
export function BlockIcon({ icon, size = 40, className = '' }: { icon: string | null | undefined; size?: number; className?: string }) {
  const block = resolveBlock(icon);
  const filterId = `quarn-grass-tint-${useId().replace(/[^a-zA-Z0-9_-]/g, '')}`;
  return (
    <svg
      width={size}
      height={(size * 68) / 64}
      viewBox="0 0 64 68"
      aria-hidden="true"
      focusable="false"
      className={`block-icon shrink-0 ${className}`}
      data-block={block.value}
    >
      {block.tintTop && (
        <defs>
          <filter id={filterId} colorInterpolationFilters="sRGB">
            <feColorMatrix type="matrix" values="0.48 0 0 0 0 0 0.77 0 0 0 0 0 0.26 0 0 0 0 0 1 0" />
          </filter>
        </defs>
      )}
      <ellipse cx="32" cy="62" rx="25" ry="4" fill="black" fillOpacity="0.25" />
      <image
        href={block.top}
        width="16"
        height="16"
        transform={TOP}
        style={pixelated}
        filter={block.tintTop ? `url(#${filterId})` : undefined}
      />
      <image href={block.side} width="16" height="16" transform={LEFT} style={pixelated} />
      <polygon points="2,17 32,32 32,62 2,47" fill="black" fillOpacity="0.12" />
      <image href={block.side} width="16" height="16" transform={RIGHT} style={pixelated} />
      <polygon points="32,32 62,17 62,47 32,62" fill="black" fillOpacity="0.3" />
      <polygon
        className="block-icon-edge"
        points="2,17 32,2 62,17 62,47 32,62 2,47"
        fill="none"
        stroke="black"
        strokeOpacity="0.18"
        strokeWidth="0.6"
      />
    </svg>
  );
}
