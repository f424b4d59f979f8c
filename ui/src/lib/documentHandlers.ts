// Document-wide handlers that make the page behave like a desktop window: no browser
// context menu outside text fields, no dragging of images and links, no reload, print,
// save, view-source or developer-tools keys.

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'url', 'email', 'password', 'number', 'tel']);

function isEditableField(el: Element): boolean {
  if (el instanceof HTMLTextAreaElement) return true;
  if (el instanceof HTMLInputElement) {
    const type = (el.getAttribute('type') ?? 'text').toLowerCase();
    return TEXT_INPUT_TYPES.has(type) && !el.readOnly;
  }
  return el instanceof HTMLElement && el.isContentEditable;
}

export function allowsContextMenu(target: EventTarget | null): boolean {
  let el: Element | null = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  for (; el; el = el.parentElement) {
    if (isEditableField(el)) return true;
  }
  return false;
}

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

export function isSuppressedKey(e: KeyLike): boolean {
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (key === 'F5' || key === 'F12') return true;
  if (!(e.ctrlKey || e.metaKey)) return false;
  if (['r', 'p', 's', 'u'].includes(key)) return true;
  return e.shiftKey && ['i', 'j', 'c'].includes(key);
}

function startsOnImageOrLink(target: EventTarget | null): boolean {
  const el = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return el !== null && el.closest('img, a') !== null;
}

let installed = false;

export function installDocumentHandlers(win: Window = window): void {
  if (installed) return;
  installed = true;
  // Capture phase on the window, so these run before any handler of the page.
  win.addEventListener(
    'contextmenu',
    (e) => {
      if (!allowsContextMenu(e.target)) e.preventDefault();
    },
    true,
  );
  win.addEventListener(
    'dragstart',
    (e) => {
      if (startsOnImageOrLink(e.target)) e.preventDefault();
    },
    true,
  );
  win.addEventListener(
    'keydown',
    (e) => {
      if (isSuppressedKey(e)) {
        e.preventDefault();
        e.stopPropagation();
      }
    },
    true,
  );
}
