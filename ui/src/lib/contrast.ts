// Colours as three channels: parse and format of "#rrggbb" texts, relative luminance and
// contrast ratio (the WCAG formulas), and the adjustment that keeps a derived text colour
// readable on the theme's surfaces.

export type Rgb = [number, number, number];

const DEFAULT_RGB: Rgb = [14, 165, 233];

export function parseColour(text: string): Rgb {
  let t = String(text ?? '').trim();
  if (t.startsWith('#')) t = t.slice(1);
  if (!/^[0-9a-fA-F]{6}$/.test(t)) return [...DEFAULT_RGB];
  return [parseInt(t.slice(0, 2), 16), parseInt(t.slice(2, 4), 16), parseInt(t.slice(4, 6), 16)];
}

export function formatColour(rgb: Rgb): string {
  return (
    '#' +
    rgb
      .map((c) => Math.min(255, Math.max(0, Math.round(c))).toString(16).padStart(2, '0'))
      .join('')
  );
}

function channel(c: number): number {
  const s = c / 255;
  return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
}

export function luminance(rgb: Rgb): number {
  return 0.2126 * channel(rgb[0]) + 0.7152 * channel(rgb[1]) + 0.0722 * channel(rgb[2]);
}

export function contrast(a: Rgb, b: Rgb): number {
  const x = luminance(a);
  const y = luminance(b);
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

/** `a` moved towards `b` by the fraction t. */
export function mix(a: Rgb, b: Rgb, t: number): Rgb {
  return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
}

/**
 * The colour moved step by step towards black (light surfaces) or white (dark ones) until
 * it reaches `min` against every given background.
 */
export function readableOn(colour: string, backgrounds: string[], min: number): string {
  const bgs = backgrounds.map(parseColour);
  const lightSurfaces = bgs.every((b) => luminance(b) > 0.5);
  const target: Rgb = lightSurfaces ? [0, 0, 0] : [255, 255, 255];
  const start = parseColour(colour);
  for (let t = 0; t <= 1.0001; t += 0.02) {
    const c = mix(start, target, t).map(Math.round) as Rgb;
    if (bgs.every((b) => contrast(c, b) >= min)) return formatColour(c);
  }
  return formatColour(target);
}
