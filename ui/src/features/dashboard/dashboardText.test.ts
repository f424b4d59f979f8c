import { describe, expect, test } from 'vitest';
import { instanceMemoryText, playTimeText, weekdayIndex } from './dashboardText';

describe('dashboard figures', () => {
  test.each([
    [0, '0m'],
    [59, '0m'],
    [60, '1m'],
    [3599, '59m'],
    [3600, '1h 0m'],
    [3660, '1h 1m'],
    [90061, '25h 1m'],
  ])('%i seconds of play read %s', (seconds, text) => {
    expect(playTimeText(seconds)).toBe(text);
  });

  test.each([
    [{ memoryMb: 3072 }, 4, '3'],
    [{ memoryMb: 2560 }, 4, '2.5'],
    [{ memoryMb: 1000 }, 4, '1.0'],
    [{ memoryMb: null }, 4, '4'],
    [{ memoryMb: null }, 6, '6'],
  ])('an instance with %o and a setting of %i GB shows %s GB', (instance, setting, text) => {
    expect(instanceMemoryText(instance, setting)).toBe(text);
  });

  test('the week starts on Monday', () => {
    // 2025-06-02 is a Monday, 2025-06-08 a Sunday
    expect(weekdayIndex(new Date(2025, 5, 2))).toBe(0);
    expect(weekdayIndex(new Date(2025, 5, 8))).toBe(6);
    expect(weekdayIndex(new Date(2025, 5, 4, 23, 59))).toBe(2);
  });
});
