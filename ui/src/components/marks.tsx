// Glyphs of the two catalogues and of the mod loaders, drawn for this launcher.

export function ModrinthMark({ size = 15 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2">
      <circle cx="12" cy="12" r="9" />
      <path d="M7.5 14.5 L10.5 8.5 L13 12.5 L16.5 9" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export function CurseForgeMark({ size = 15 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" fill="currentColor">
      <path d="M3 7h13.5c2.5 0 4.5 1.6 4.5 3.6 0 1.8-1.5 3.2-3.6 3.5L15 18H8.5l1.2-3.6C6.5 14 4.2 11.8 3 7z" />
    </svg>
  );
}

export function LoaderMark({ loader, size = 14 }: { loader: string; size?: number }) {
  const name = String(loader ?? '').toLowerCase();
  const common = { width: size, height: size, viewBox: '0 0 24 24', 'aria-hidden': true as const, className: 'shrink-0' };
  switch (name) {
    case 'fabric':
      return (
        <svg {...common} fill="none" stroke="#E5C787" strokeWidth="2" strokeLinejoin="round" data-loader-mark="fabric">
          <path d="M4 15 L13 4 L20 9 L11 20 Z" />
          <path d="M8.5 9.5 L15.5 14.5" />
        </svg>
      );
    case 'forge':
      return (
        <svg {...common} className="shrink-0 text-sky-400" fill="currentColor" data-loader-mark="forge">
          <path d="M2 7h14c0 2.2 2 3.6 6 3.8V12c-3 .4-5 1.6-5 3.4l1.6 2.6H6.5l1.6-2.6C8 13.8 6.4 12.5 4 12 3 11.5 2 9.5 2 7z" />
        </svg>
      );
    case 'neoforge':
      return (
        <svg {...common} className="shrink-0 text-orange-400" data-loader-mark="neoforge">
          <path
            d="M4 4 L9 8 H15 L20 4 L19 13 L12 20 L5 13 Z"
            fill="currentColor"
            fillOpacity="0.2"
            stroke="currentColor"
            strokeWidth="1.8"
            strokeLinejoin="round"
          />
          <circle cx="9.5" cy="12" r="1.3" fill="currentColor" />
          <circle cx="14.5" cy="12" r="1.3" fill="currentColor" />
        </svg>
      );
    case 'quilt':
      return (
        <svg {...common} className="shrink-0 text-indigo-300" fill="currentColor" data-loader-mark="quilt">
          <rect x="3" y="3" width="8" height="8" rx="2" />
          <rect x="13" y="3" width="8" height="8" rx="2" opacity="0.65" />
          <rect x="3" y="13" width="8" height="8" rx="2" opacity="0.65" />
          <rect x="13" y="13" width="8" height="8" rx="2" />
        </svg>
      );
    default:
      return null;
  }
}
