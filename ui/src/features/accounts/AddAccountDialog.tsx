// "Añadir cuenta": a Microsoft account through the sign-in window the back end opens, or a
// local profile with a player name. The answered accounts store goes to the app shell.
import { useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Loader2, UserRound } from 'lucide-react';
import { api } from '../../api/client';
import type { AccountsStore } from '../../api/types';
import { ErrorBox } from '../../components/ErrorBox';
import { Modal } from '../../components/Modal';
import { useDialogSession, type DialogSession } from '../../lib/useDialogSession';
import { useFocusOnOpen } from '../../lib/useFocusOnOpen';
import { useRequest } from '../../lib/useRequest';
import { isDesktopShell } from '../../shell';

type Mode = 'microsoft' | 'offline';

interface AddAccountDialogProps {
  open: boolean;
  onAccounts: (store: AccountsStore, message: string) => void;
  onClose: () => void;
}

// Closing is allowed while a request runs; a pending Microsoft sign-in is cancelled first
// (the back end closes its window), and a request that still succeeds is still handed over,
// without touching the dialog it no longer belongs to.
export function AddAccountDialog({ open, onAccounts, onClose }: AddAccountDialogProps) {
  const session = useDialogSession(open ? 'open' : null);
  const close = () => {
    if (session.busy && isDesktopShell()) api.auth.cancelMicrosoftDeviceLogin().catch(() => {});
    onClose();
  };
  return (
    <Modal open={open} title="Añadir cuenta" subtitle="Cuenta Premium de Microsoft o perfil local" onClose={close}>
      <AddAccountForm key={session.id} session={session} onAccounts={onAccounts} onClose={onClose} onCancel={close} />
    </Modal>
  );
}

interface FormProps {
  session: DialogSession;
  onAccounts: (store: AccountsStore, message: string) => void;
  onClose: () => void;
  onCancel: () => void;
}

// A name the back end would accept: 3 to 16 letters, digits or "_".
const NAME_PATTERN = '[A-Za-z0-9_]{3,16}';

export function MicrosoftLogo({ size = 18 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 21 21" aria-hidden="true" className="shrink-0">
      <rect x="0" y="0" width="10" height="10" fill="#F25022" />
      <rect x="11" y="0" width="10" height="10" fill="#7FBA00" />
      <rect x="0" y="11" width="10" height="10" fill="#00A4EF" />
      <rect x="11" y="11" width="10" height="10" fill="#FFB900" />
    </svg>
  );
}

function AddAccountForm({ session, onAccounts, onClose, onCancel }: FormProps) {
  const request = useRequest(session);
  const { busy, error, setError } = request;
  const [mode, setMode] = useState<Mode>('microsoft');
  const [username, setUsername] = useState('');
  const nameRef = useRef<HTMLInputElement>(null);
  useFocusOnOpen(nameRef, mode === 'offline');

  const switchMode = (next: Mode) => {
    setMode(next);
    setError('');
  };

  const createLocal = async (e: FormEvent) => {
    e.preventDefault();
    const name = username.trim();
    if (name === '' || busy) return;
    await request.run(() => api.auth.createOfflineAccount(name), {
      done: (store, shown) => {
        onAccounts(store, `Cuenta local «${name}» creada.`);
        if (shown) onClose();
      },
    });
  };

  const signIn = async () => {
    if (busy) return;
    await request.run(() => api.auth.loginMicrosoftWebview(), {
      done: (store, shown) => {
        onAccounts(store, 'Cuenta Premium Microsoft conectada y cifrada en el llavero del sistema.');
        if (shown) onClose();
      },
      // The user closed the sign-in window or refused the access: nothing to report.
      failed: (text, shown) => {
        if (shown && !text.toLowerCase().includes('cancelado')) setError(text);
      },
    });
  };

  const tab = (key: Mode, label: string, icon: ReactNode) => (
    <button
      type="button"
      aria-pressed={mode === key}
      disabled={busy}
      onClick={() => switchMode(key)}
      className={`flex h-9 items-center justify-center gap-2 rounded-lg text-xs font-semibold transition-colors disabled:cursor-not-allowed disabled:opacity-60 ${
        mode === key ? 'quarn-accent-soft text-ink' : 'border border-transparent text-muted hover:bg-tint/[0.06] hover:text-ink'
      }`}
    >
      {icon}
      {label}
    </button>
  );

  return (
    <div className="flex flex-col gap-4 px-5 pb-5 pt-4">
      <div role="group" aria-label="Tipo de cuenta" className="grid grid-cols-2 gap-1 rounded-xl border border-line bg-inset p-1">
        {tab('microsoft', 'Premium · Microsoft', <MicrosoftLogo size={13} />)}
        {tab('offline', 'Cuenta Local', <UserRound size={14} aria-hidden="true" />)}
      </div>

      {mode === 'offline' ? (
        <form onSubmit={createLocal} className="flex flex-col gap-4" data-account-mode="offline">
          <div>
            <label htmlFor="offline-username" className="mb-1.5 block text-xs font-semibold text-soft">
              Nombre de jugador
            </label>
            <input
              id="offline-username"
              ref={nameRef}
              className="sk-input font-medium"
              value={username}
              placeholder="Steve"
              required
              minLength={3}
              maxLength={16}
              pattern={NAME_PATTERN}
              autoComplete="off"
              spellCheck={false}
              onChange={(e) => setUsername(e.target.value)}
            />
            <p className="mt-1.5 text-[11px] leading-relaxed text-subtle">
              Entre 3 y 16 caracteres (letras, números o guion bajo). Se genera un UUID local único para juego Offline/LAN.
            </p>
          </div>
          <ErrorBox text={error} />
          <div className="flex justify-end gap-2">
            <button type="button" className="sk-btn-secondary" onClick={onCancel}>
              Cancelar
            </button>
            <button type="submit" className="sk-btn-primary min-w-[150px]" disabled={busy || username.trim().length < 3}>
              {busy && <Loader2 size={14} className="animate-spin" />}
              Crear perfil local
            </button>
          </div>
        </form>
      ) : (
        <div className="flex flex-col gap-4" data-account-mode="microsoft">
          <div className="flex items-start gap-3.5 rounded-xl border border-line bg-inset p-4">
            <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl border border-line bg-raised">
              <MicrosoftLogo size={18} />
            </span>
            <div className="min-w-0">
              <p className="text-[13px] font-semibold text-ink">Cuenta oficial de Minecraft</p>
              <p className="mt-1 text-xs leading-relaxed text-muted">
                Se abrirá la ventana oficial de Microsoft para iniciar sesión directamente. Tu sesión queda cifrada en el llavero del sistema.
              </p>
            </div>
          </div>
          <button type="button" className="sk-btn-primary h-10 w-full" disabled={busy} onClick={signIn}>
            {busy ? <Loader2 size={15} className="animate-spin" /> : <MicrosoftLogo size={15} />}
            {busy ? 'Esperando inicio de sesión en Microsoft...' : 'Iniciar sesión con Microsoft'}
          </button>
          {busy && (
            <button type="button" className="sk-btn-secondary w-full" onClick={onCancel}>
              Cancelar
            </button>
          )}
          <ErrorBox text={error} />
        </div>
      )}
    </div>
  );
}
