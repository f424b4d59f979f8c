// The window's stacking order, bottom to top. The title bar lies above the views, and every
// overlay above the title bar: a dialog's backdrop covers the whole window, title bar included,
// while the drawers begin below the title bar, so that its buttons stay usable beside them.
// Overlays that can be open together stack in this order: the dialogs of the shared slot (and
// the views' own dialogs and picture viewer), the Java dialog, the friends drawer, the console
// drawer, the account menu (it opens from the title bar over either drawer), the delete
// confirmation, and the toast above them all.
export const LAYER = {
  titleBar: 'z-30',
  dialog: 'z-40',
  java: 'z-[42]',
  friends: 'z-[45]',
  // the console drawer names this class itself
  console: 'z-50',
  accountMenu: 'z-[52]',
  confirmation: 'z-[55]',
  toast: 'z-[80]',
} as const;
