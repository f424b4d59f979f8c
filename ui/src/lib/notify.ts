// The toast's one entry point, as every view, dialog and hook receives it: a text replaces the
// toast shown, and "error" draws it in the error tone.
//
//   notify('Ajustes guardados.');
//   notify(`Error de instalación: ${error}`, 'error');
export type ToastKind = 'info' | 'error';

export type Notify = (text: string, kind?: ToastKind) => void;
