// The viewer's picture in full resolution: asked for whenever the shown entry changes; a late
// answer for an entry no longer shown is dropped, and a failure falls back to the thumbnail.
import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import type { ScreenshotEntry } from '../../api/types';

export function useFullPicture(entry: ScreenshotEntry | null, inShell: boolean) {
  const [answer, setAnswer] = useState<{ id: string; dataUrl: string } | null>(null);
  const id = entry?.id ?? null;
  const instanceId = entry?.instanceId;
  const fileName = entry?.fileName;
  const thumb = entry?.thumbDataUrl ?? '';

  useEffect(() => {
    if (!id || !inShell || instanceId === undefined || fileName === undefined) return;
    let current = true;
    api.screenshots.getFull(instanceId, fileName).then(
      (dataUrl) => {
        if (current) setAnswer({ id, dataUrl });
      },
      () => {
        if (current) setAnswer({ id, dataUrl: thumb });
      },
    );
    return () => {
      current = false;
    };
  }, [id, instanceId, fileName, thumb, inShell]);

  const answered = answer !== null && answer.id === id;
  return {
    /** The full picture of the shown entry (or the thumbnail it fell back to), if any. */
    full: answered && answer.dataUrl ? answer.dataUrl : null,
    loading: inShell && id !== null && !answered,
  };
}
