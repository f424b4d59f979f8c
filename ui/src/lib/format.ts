const compactFormat = new Intl.NumberFormat('es', { notation: 'compact' });

/** A short Spanish form of a count, such as "12 mil" or "3,4 M". */
export function compactNumber(n: number): string {
  return compactFormat.format(n);
}

/** Megabytes as gigabytes: "4 GB" when whole, else one decimal ("4.5 GB"). */
export function gbLabel(mb: number): string {
  const gb = mb / 1024;
  return Number.isInteger(gb) ? `${gb} GB` : `${gb.toFixed(1)} GB`;
}
