// Errors that need a Java runtime start with a marker naming the required major version.

export interface JavaRequirement {
  major: 8 | 17 | 21;
  reason: string;
}

const MARKER = /\[JAVA_REQUIRED:(\d+)\]/;

export function offeredJavaMajor(required: number): 8 | 17 | 21 {
  if (required <= 8) return 8;
  if (required <= 17) return 17;
  return 21;
}

/** The Java offer carried by an error text, or null when it holds no marker. */
export function parseJavaMarker(errorText: string): JavaRequirement | null {
  const m = MARKER.exec(errorText);
  if (!m) return null;
  const after = errorText.slice(m.index + m[0].length).replace(/^\s+/, '');
  const reason = after.split(/\r?\n|\r/, 1)[0] ?? '';
  return { major: offeredJavaMajor(Number(m[1])), reason: reason === '' ? errorText : reason };
}
