// Shown instead of the search while CurseForge has no API key: the key is stored in the
// system keyring by the back end, and the search runs as soon as it is.
import { KeyRound, Loader2 } from 'lucide-react';

// The fixed start of every CurseForge API key.
const KEY_PREFIX = '$2a$10$';
const MIN_KEY_LENGTH = 16;

interface KeyFormProps {
  value: string;
  saving: boolean;
  onChange: (value: string) => void;
  onSubmit: () => void;
}

export function CurseForgeKeyForm({ value, saving, onChange, onSubmit }: KeyFormProps) {
  const enabled = !saving && value.trim().length >= MIN_KEY_LENGTH;
  return (
    <form
      className="sk-card mx-auto mt-2 flex w-full max-w-lg flex-col gap-4 p-6"
      data-key-form
      onSubmit={(e) => {
        e.preventDefault();
        if (enabled) onSubmit();
      }}
    >
      <div className="flex items-center gap-3.5">
        <span className="quarn-accent-soft quarn-accent-text flex h-11 w-11 shrink-0 items-center justify-center rounded-xl">
          <KeyRound size={20} aria-hidden="true" />
        </span>
        <div className="min-w-0">
          <h2 className="text-[15px] font-semibold text-ink">Conectar API Key de CurseForge</h2>
          <p className="mt-0.5 text-xs text-muted">Se guarda cifrada en el llavero del sistema.</p>
        </div>
      </div>
      <input
        type="password"
        required
        autoComplete="off"
        spellCheck={false}
        aria-label="API Key de CurseForge"
        className="sk-input font-mono"
        placeholder={`Pega tu API Key de CurseForge (${KEY_PREFIX}...)`}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
      <button type="submit" className="sk-btn-primary w-full !py-2.5" disabled={!enabled}>
        {saving && <Loader2 size={14} className="animate-spin" aria-hidden="true" />}
        Guardar y activar CurseForge
      </button>
    </form>
  );
}
