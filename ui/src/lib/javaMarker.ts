// Errors that need a Java runtime start with a marker naming the required major version; the
// offer to install one that such an error (or the app itself) makes.

export interface JavaRequirement {
  /** The major version the error names. */
  required: number;
  /** The managed runtime offered for it. */
  major: 8 | 17 | 21;
  reason: string;
}

/** An offer to install a managed Java runtime, with the launch it lets go on, if any. */
export interface JavaRequest {
  /** The managed runtime offered: 8, 17 or 21. */
  major: JavaRequirement['major'];
  /** The major version the game asked for, when it is not the offered one. */
  required?: number;
  reason: string;
  retry: { instanceId: string; name?: string } | null;
}

const MARKER = /\[JAVA_REQUIRED:(\d+)\]/;

/** The newest major version the launcher installs itself. */
export const NEWEST_MANAGED_JAVA = 21;

export function offeredJavaMajor(required: number): 8 | 17 | 21 {
  if (required <= 8) return 8;
  if (required <= 17) return 17;
  return 21;
}

/** Whether a runtime the launcher installs (8, 17 or 21) satisfies the requirement. */
export function managedJavaMeets(required: number): boolean {
  return required <= NEWEST_MANAGED_JAVA;
}

/** The Java offer carried by an error text, or null when it holds no marker. */
export function parseJavaMarker(errorText: string): JavaRequirement | null {
  const m = MARKER.exec(errorText);
  if (!m) return null;
  const after = errorText.slice(m.index + m[0].length).replace(/^\s+/, '');
  const reason = after.split(/\r?\n|\r/, 1)[0] ?? '';
  const required = Number(m[1]);
  return { required, major: offeredJavaMajor(required), reason: reason === '' ? errorText : reason };
}
