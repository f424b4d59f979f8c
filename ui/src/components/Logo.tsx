import { useId } from 'react';

/** The brand mark: a cube inside a tilted ring on a dark rounded tile. */
export function Logo({ size = 28 }: { size?: number }) {
  const uid = useId().replace(/[^a-zA-Z0-9_-]/g, '');
  const id = (name: string) => `quarn-logo-${name}-${uid}`;
  return (
    <svg width={size} height={size} viewBox="0 0 64 64" aria-hidden="true" focusable="false" className="shrink-0">
      <defs>
        <linearGradient id={id('bg')} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#162235" />
          <stop offset="0.55" stopColor="#0F141F" />
          <stop offset="1" stopColor="#090C11" />
        </linearGradient>
        <linearGradient id={id('rim')} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#38BDF8" stopOpacity="0.85" />
          <stop offset="0.5" stopColor="#0EA5E9" stopOpacity="0.35" />
          <stop offset="1" stopColor="#334155" stopOpacity="0.7" />
        </linearGradient>
        <linearGradient id={id('top')} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#BAE6FD" />
          <stop offset="1" stopColor="#38BDF8" />
        </linearGradient>
        <linearGradient id={id('left')} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#0EA5E9" />
          <stop offset="1" stopColor="#0369A1" />
        </linearGradient>
        <linearGradient id={id('right')} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#4F46E5" />
          <stop offset="1" stopColor="#1E1B4B" />
        </linearGradient>
        <linearGradient id={id('ring')} x1="0" y1="0" x2="1" y2="0">
          <stop offset="0" stopColor="#0284C7" />
          <stop offset="0.5" stopColor="#38BDF8" />
          <stop offset="1" stopColor="#E0F2FE" />
        </linearGradient>
      </defs>
      <rect x="0.75" y="0.75" width="62.5" height="62.5" rx="16" fill={`url(#${id('bg')})`} stroke={`url(#${id('rim')})`} strokeWidth="1.5" />
      <g transform="rotate(-18 32 33)">
        {/* upper half of the ring, behind the cube */}
        <path d="M10 34 A22 8.5 0 0 1 54 34" fill="none" stroke="#0EA5E9" strokeOpacity="0.42" strokeWidth="3.2" />
      </g>
      <path d="M32 15 L46 23 L32 31 L18 23 Z" fill={`url(#${id('top')})`} />
      <path d="M18 23 L32 31 L32 48 L18 40 Z" fill={`url(#${id('left')})`} />
      <path d="M46 23 L32 31 L32 48 L46 40 Z" fill={`url(#${id('right')})`} />
      <path d="M18 23 L32 31 L46 23" fill="none" stroke="#E0F2FE" strokeOpacity="0.72" strokeWidth="1" strokeLinejoin="round" />
      <g transform="rotate(-18 32 33)">
        {/* lower half of the ring, in front of the cube */}
        <path d="M10 34 A22 8.5 0 0 0 54 34" fill="none" stroke={`url(#${id('ring')})`} strokeWidth="3.6" strokeLinecap="round" />
      </g>
      <circle cx="50.5" cy="17.5" r="6.8" fill="#38BDF8" fillOpacity="0.32" />
      <circle cx="50.5" cy="17.5" r="4.1" fill="#FFFFFF" />
    </svg>
  );
}
