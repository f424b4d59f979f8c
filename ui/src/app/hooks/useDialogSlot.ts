// The one slot shared by the new-instance, add-account and settings dialogs, and the settings
// dialog's unsaved copy (which drives the appearance while that dialog is open). Opening a
// dialog replaces the one open and drops the settings' preview with it; each dialog closes only
// itself, never the one that took its place.
import { useState } from 'react';
import type { Settings } from '../../lib/settings';

export type DialogSlot = 'none' | 'newInstance' | 'addAccount' | 'settings';

export function useDialogSlot() {
  const [dialog, setDialog] = useState<DialogSlot>('none');
  const [unsaved, setUnsaved] = useState<Settings | null>(null);

  const open = (slot: DialogSlot) => {
    if (slot === dialog) return;
    setUnsaved(null);
    setDialog(slot);
  };
  const close = (slot: DialogSlot) => setDialog((shown) => (shown === slot ? 'none' : shown));
  const closeSettings = () => {
    setUnsaved(null);
    close('settings');
  };

  return { dialog, unsaved: dialog === 'settings' ? unsaved : null, preview: setUnsaved, open, close, closeSettings };
}
