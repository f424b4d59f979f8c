// Text to the clipboard. The asynchronous clipboard of the page is tried first (the desktop
// shell grants it to the app's page); where an engine refuses it, the copy command of a selected
// text field follows, which engines allow for a copy the user asked for.

export async function writeClipboardText(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // fall through to the selection-based copy
    }
  }
  const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  const ok = document.execCommand('copy');
  area.remove();
  previous?.focus({ preventScroll: true });
  if (!ok) throw new Error('copy refused');
}
