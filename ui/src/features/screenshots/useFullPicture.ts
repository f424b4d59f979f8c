// The viewer's picture in full resolution: asked for whenever the shown entry changes and not
// already held; a late answer for an entry no longer shown is dropped, and a failure falls back
// to the thumbnail. Only the picture shown and those of its neighbours in the visible list stay
// held (going back a step shows at once); the others, and all of them once the viewer closes,
// are let go (see heldPictures.ts).
import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import type { ScreenshotEntry } from '../../api/types';
import { HeldPictures } from './heldPictures';

export function useFullPicture(entry: ScreenshotEntry | null, neighbours: readonly (ScreenshotEntry | null)[], inShell: boolean) {
  const [pictures] = useState(() => new HeldPictures());
  // the held pictures change outside React's state: each change asks for a render
  const [, setChanges] = useState(0);
  const id = entry?.id ?? null;
  const instanceId = entry?.instanceId;
  const fileName = entry?.fileName;
  const thumb = entry?.thumbDataUrl ?? '';
  const kept = [id, ...neighbours.map((n) => n?.id ?? null)].filter((k): k is string => k !== null).join('\n');

  useEffect(() => {
    pictures.keepOnly(new Set(kept.split('\n')));
  }, [pictures, kept]);
  useEffect(() => () => pictures.clear(), [pictures]);

  useEffect(() => {
    if (!id || !inShell || instanceId === undefined || fileName === undefined || pictures.has(id)) return;
    let current = true;
    const answered = (hold: () => void) => {
      if (!current) return;
      hold();
      setChanges((n) => n + 1);
    };
    api.screenshots.getFull(instanceId, fileName).then(
      (dataUrl) => answered(() => pictures.hold(id, dataUrl, thumb)),
      () => answered(() => pictures.holdThumbnail(id, thumb)),
    );
    return () => {
      current = false;
    };
  }, [pictures, id, instanceId, fileName, thumb, inShell]);

  const held = id !== null && pictures.has(id);
  return {
    /** The URL of the shown entry's full picture (or of the thumbnail it fell back to), if any. */
    full: held ? pictures.url(id) : null,
    /** The bytes of the picture held for an entry, or null when none is held. */
    bytesOf: (entryId: string) => pictures.blob(entryId),
    /** How many full pictures are held. */
    heldCount: pictures.size,
    loading: inShell && id !== null && !held,
  };
}
