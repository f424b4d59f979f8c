// The full pictures the viewer holds, each as a blob behind an object URL. The back end sends a
// picture as a data URL; kept as that text, the engine would hold the text and the decoded
// pixels of every picture shown for as long as the URL stays known, and a walk through a folder
// of full HD pictures would hold hundreds of megabytes. An object URL is revoked as soon as its
// picture is no longer wanted, which lets the engine drop its pixels.
import { dataUrlToBlob } from './clipboard';

interface Held {
  url: string;
  /** The picture's bytes; null when the viewer fell back to the thumbnail (`url` is its data URL). */
  blob: Blob | null;
}

export class HeldPictures {
  private readonly held = new Map<string, Held>();

  get size() {
    return this.held.size;
  }
  has(id: string) {
    return this.held.has(id);
  }
  url(id: string): string | null {
    return this.held.get(id)?.url ?? null;
  }
  /** The bytes of a held picture (the thumbnail's when the viewer fell back to it). */
  blob(id: string): Blob | null {
    const held = this.held.get(id);
    if (!held) return null;
    return held.blob ?? dataUrlToBlob(held.url);
  }

  /** Holds the picture a data URL carries under `id`; a data URL that cannot be read is a thumbnail's fallback. */
  hold(id: string, dataUrl: string, fallback: string) {
    this.drop(id);
    try {
      const blob = dataUrlToBlob(dataUrl);
      this.held.set(id, { url: URL.createObjectURL(blob), blob });
    } catch {
      this.held.set(id, { url: fallback, blob: null });
    }
  }
  /** Holds the thumbnail in the picture's place: the full picture could not be had. */
  holdThumbnail(id: string, thumbDataUrl: string) {
    this.drop(id);
    this.held.set(id, { url: thumbDataUrl, blob: null });
  }

  /** Lets go of every picture but those of `ids`. */
  keepOnly(ids: ReadonlySet<string>) {
    for (const id of [...this.held.keys()]) if (!ids.has(id)) this.drop(id);
  }
  clear() {
    this.keepOnly(new Set());
  }

  private drop(id: string) {
    const held = this.held.get(id);
    if (held?.blob) URL.revokeObjectURL(held.url);
    this.held.delete(id);
  }
}
