import { describe, expect, it } from 'vitest';
import { managedJavaMeets, parseJavaMarker } from './javaMarker';

describe('Java marker', () => {
  it.each([
    ['[JAVA_REQUIRED:21] No se encontró Java instalado.', 21, 'No se encontró Java instalado.'],
    ['[JAVA_REQUIRED:17]Esta versión requiere Java 17.', 17, 'Esta versión requiere Java 17.'],
    ['[JAVA_REQUIRED:11] Necesita Java 11.', 17, 'Necesita Java 11.'],
    ['[JAVA_REQUIRED:8] Java 8.', 8, 'Java 8.'],
    ['[JAVA_REQUIRED:5] Muy antiguo.', 8, 'Muy antiguo.'],
    ['[JAVA_REQUIRED:18] x', 21, 'x'],
    ['[JAVA_REQUIRED:25] Java 25 pedido.', 21, 'Java 25 pedido.'],
    ['Error de instalación: [JAVA_REQUIRED:17]  \t Falta Java.\nDetalle técnico', 17, 'Falta Java.'],
    ['[JAVA_REQUIRED:21]', 21, '[JAVA_REQUIRED:21]'],
    ['[JAVA_REQUIRED:21]   \nsegunda línea', 21, 'segunda línea'],
    ['[JAVA_REQUIRED:8] uno [JAVA_REQUIRED:21] dos', 8, 'uno [JAVA_REQUIRED:21] dos'],
  ])('%j offers Java %i with reason %j', (text, major, reason) => {
    expect(parseJavaMarker(text)).toMatchObject({ major, reason });
  });

  // The offer is only a suggestion: the dialog must know the number the game asked for, since
  // no managed runtime meets a requirement above 21.
  it.each([
    [8, true],
    [16, true],
    [21, true],
    [22, false],
    [25, false],
  ])('Java %i kept as required; a managed runtime meets it: %s', (required, meets) => {
    expect(parseJavaMarker(`[JAVA_REQUIRED:${required}] x`)?.required).toBe(required);
    expect(managedJavaMeets(required)).toBe(meets);
  });

  it.each(['Sin marcador', '[JAVA_REQUIRED:] vacío', '[JAVA_REQUIRED:x17] letras', '[java_required:17] minúsculas', '[JAVA_REQUIRED:17 sin cierre'])(
    '%j carries no marker',
    (text) => {
      expect(parseJavaMarker(text)).toBeNull();
    },
  );
});
