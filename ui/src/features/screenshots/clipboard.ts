// Copying a picture to the clipboard as an image item, through the page's asynchronous clipboard
// (the only way a picture gets there). The page's security policy admits no fetch of a data URL,
// so the data URL's bytes are decoded here into the blob.

/**
 * The most pixels a picture may have to be copied: 40 megapixels (an 8K screenshot has 33), some
 * 160 MB once decoded. The engine decodes the picture whole to hand it to the system's clipboard,
 * and the launcher keeps those pixels for as long as it owns the clipboard: a 12,000 × 12,000 PNG
 * of a few hundred kilobytes would cost well over a gigabyte in each process.
 */
export const MAX_COPY_PIXELS = 40_000_000;

export const fitsClipboard = (width: number, height: number) => width * height <= MAX_COPY_PIXELS;

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** The width and height a PNG's header declares, read from its first bytes; null for anything else. */
export function pngSize(bytes: Uint8Array): [number, number] | null {
  if (bytes.length < 24 || PNG_SIGNATURE.some((b, i) => bytes[i] !== b)) return null;
  if (String.fromCharCode(...bytes.subarray(12, 16)) !== 'IHDR') return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return [view.getUint32(16), view.getUint32(20)];
}

const fromBase64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

/** The blob a data URL holds, typed with its MIME type. */
export function dataUrlToBlob(dataUrl: string): Blob {
  const match = /^data:([^;,]*)(;base64)?,(.*)$/s.exec(dataUrl);
  if (!match) throw new Error('not a data URL');
  const [, type, base64, payload] = match;
  if (!base64) return new Blob([decodeURIComponent(payload)], { type });
  return new Blob([fromBase64(payload)], { type });
}

/**
 * Puts the picture on the clipboard. A picture whose header declares more than MAX_COPY_PIXELS is
 * refused before anything is decoded (the listing's size may be older than the file). The engine
 * takes PNG pictures only, so only a PNG's header is read; it refuses other types itself.
 */
export async function copyImage(picture: Blob): Promise<void> {
  const size = pngSize(new Uint8Array(await picture.slice(0, 24).arrayBuffer()));
  if (size && !fitsClipboard(...size)) throw new Error('picture too large for the clipboard');
  const type = picture.type || 'image/png';
  await navigator.clipboard.write([new ClipboardItem({ [type]: picture })]);
}
