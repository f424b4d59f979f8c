import { describe, expect, test } from 'vitest';
import { withFriend } from './friends';

describe('adding a friend', () => {
  const list = [{ id: 'a', username: 'Notch', addedAt: 1 }];

  test('appends the trimmed name with its id and time', () => {
    expect(withFriend(list, '  Jeb_  ', 'b', 5)).toEqual([...list, { id: 'b', username: 'Jeb_', addedAt: 5 }]);
  });

  test.each([
    ['a name that differs only in letter case', 'nOTCH'],
    ['a name of two characters once trimmed', ' ab '],
    ['blanks', '   '],
  ])('%s adds nothing', (_, text) => {
    expect(withFriend(list, text, 'b', 5)).toBeNull();
  });
});
