// Copying a picture to the clipboard as an image item, through the page's asynchronous clipboard
// (which the desktop shell grants to the app's page; a picture has no other way there). The page's
// security policy admits no fetch of a data URL, so the data URL's bytes are decoded here into
// the blob.

/** The blob a data URL holds, typed with its MIME type. */
export function dataUrlToBlob(dataUrl: string): Blob {
  const match = /^data:([^;,]*)(;base64)?,(.*)$/s.exec(dataUrl);
  if (!match) throw new Error('not a data URL');
  const [, type, base64, payload] = match;
  if (!base64) return new Blob([decodeURIComponent(payload)], { type });
  const text = atob(payload);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return new Blob([bytes], { type });
}

export async function copyImage(dataUrl: string): Promise<void> {
  const blob = dataUrlToBlob(dataUrl);
  const type = blob.type || 'image/png';
  await navigator.clipboard.write([new ClipboardItem({ [type]: blob })]);
}
