// Renders an overlay at the app shell's root, beside the shell's own dialogs, whatever view
// opens it: a view's frame may be mid-animation (a transformed box would become the
// overlay's frame of reference) and never lies above the navigation.
import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';

export function ShellPortal({ children }: { children: ReactNode }) {
  const root = document.getElementById('quarn-app') ?? document.body;
  return createPortal(children, root);
}
