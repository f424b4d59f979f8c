const compactFormat = new Intl.NumberFormat('es', { notation: 'compact' });

/** A short Spanish form of a count, such as "12 mil" or "3,4 M". */
export function compactNumber(n: number): string {
  return compactFormat.format(n);
}
