// The bound on the pictures that go to the clipboard: read from the PNG's header before anything
// is decoded, so a small file that declares a huge picture never reaches the engine's decoder.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { MAX_COPY_PIXELS, copyImage, fitsClipboard, pngSize } from './clipboard';

/** The start of a PNG that declares width × height (its pixels do not matter here). */
function pngHead(width: number, height: number): Uint8Array {
  const bytes = new Uint8Array(64);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  bytes.set([8, 6, 0, 0, 0], 24);
  return bytes;
}

describe('the header of a PNG', () => {
  test.each([
    ['a full HD screenshot', pngHead(1920, 1080), [1920, 1080]],
    ['the widest side a header can hold', pngHead(0xffffffff, 2), [0xffffffff, 2]],
    ['a JPEG', Uint8Array.from([0xff, 0xd8, 0xff, 0xe0, ...new Array(40).fill(0)]), null],
    ['a PNG cut inside its header', pngHead(1920, 1080).subarray(0, 20), null],
    ['a first chunk that is not the header', (() => { const b = pngHead(10, 10); b.set([0x49, 0x44, 0x41, 0x54], 12); return b; })(), null],
  ])('%s', (_, bytes, size) => {
    expect(pngSize(bytes)).toEqual(size);
  });

  test('the bound is inclusive', () => {
    expect(MAX_COPY_PIXELS).toBe(40_000_000);
    expect(fitsClipboard(8000, 5000)).toBe(true);
    expect(fitsClipboard(8001, 5000)).toBe(false);
    expect(fitsClipboard(7680, 4320)).toBe(true); // 8K
  });
});

describe('copying a picture', () => {
  const write = vi.fn(async () => {});
  beforeEach(() => {
    write.mockClear();
    vi.stubGlobal('navigator', { clipboard: { write } });
    vi.stubGlobal('ClipboardItem', class { constructor(readonly items: Record<string, Blob>) {} });
  });
  afterEach(() => vi.unstubAllGlobals());

  test.each([
    ['8000 × 5000 goes', pngHead(8000, 5000), 'image/png', true],
    ['8001 × 5000 is refused', pngHead(8001, 5000), 'image/png', false],
    ['12,000 × 12,000 is refused', pngHead(12000, 12000), 'image/png', false],
    ['a PNG named as a JPEG is judged by its header', pngHead(12000, 12000), 'image/jpeg', false],
    ['a JPEG is left to the engine, which takes PNG only', Uint8Array.from([0xff, 0xd8, 0xff, 0xe0, ...new Array(40).fill(0)]), 'image/jpeg', true],
  ])('%s', async (_, bytes, type, written) => {
    const copied = copyImage(new Blob([Uint8Array.from(bytes)], { type }));
    if (written) await expect(copied).resolves.toBeUndefined();
    else await expect(copied).rejects.toThrow();
    expect(write).toHaveBeenCalledTimes(written ? 1 : 0);
    if (written) {
      const [[item]] = write.mock.calls[0] as unknown as [[{ items: Record<string, Blob> }]];
      expect(Object.keys(item.items)).toEqual([type]);
      expect(item.items[type].size).toBe(bytes.length);
    }
  });
});
