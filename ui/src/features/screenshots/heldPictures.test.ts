// The viewer's held pictures: a walk through many pictures keeps only those it is told to keep,
// and every object URL it made is revoked once let go.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { HeldPictures } from './heldPictures';

const png = 'data:image/png;base64,iVBORw0KGgo=';
const thumb = 'data:image/jpeg;base64,/9j/';

describe('held pictures', () => {
  let made: string[];
  let revoked: string[];
  beforeEach(() => {
    made = [];
    revoked = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
      made.push(`blob:${made.length}`);
      return made[made.length - 1];
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url));
  });
  afterEach(() => vi.restoreAllMocks());

  test('stepping through 20 pictures holds the one shown and its neighbours, and closing lets go of all', () => {
    const pictures = new HeldPictures();
    let most = 0;
    for (let i = 0; i < 20; i++) {
      pictures.keepOnly(new Set([`${i - 1}`, `${i}`, `${i + 1}`]));
      pictures.hold(`${i}`, png, thumb);
      most = Math.max(most, pictures.size);
    }
    expect(most).toBe(2); // the one shown and the one it came from
    expect(pictures.url('19')).toBe('blob:19');
    expect(revoked).toEqual(made.slice(0, 18));
    pictures.clear();
    expect(pictures.size).toBe(0);
    expect(revoked).toEqual(made);
  });

  test('a thumbnail in the picture\'s place is no object URL, and its bytes are the thumbnail\'s', async () => {
    const pictures = new HeldPictures();
    pictures.holdThumbnail('a', thumb);
    pictures.hold('b', 'no es un data URL', thumb);
    expect([pictures.url('a'), pictures.url('b')]).toEqual([thumb, thumb]);
    expect(pictures.blob('a')?.type).toBe('image/jpeg');
    pictures.hold('c', png, thumb);
    expect(pictures.blob('c')?.type).toBe('image/png');
    expect(pictures.blob('d')).toBeNull();
    pictures.clear();
    expect(made).toEqual(['blob:0']);
    expect(revoked).toEqual(['blob:0']);
  });
});
