// The defaults section: a personal CurseForge API key, stored in or removed from the
// system keyring at once, and how the Microsoft sign-in works.
import { CheckCircle2, KeyRound, MonitorSmartphone } from 'lucide-react';
import { Group, InfoPanel } from './parts';
import { MIN_KEY_LENGTH, type SettingsDialogState } from './useSettingsDialog';

// A build given a key of its own works with CurseForge out of the box; any other needs the
// user's key, and the field says so.
const KEY_TEXTS = {
  builtIn: {
    title: 'CurseForge API Key (incluida por defecto · opcional personalizar)',
    placeholder: 'Activa por defecto (pega otra clave solo si deseas reemplazarla)',
    note: 'CurseForge funciona automáticamente para todos los usuarios sin configuración adicional.',
  },
  own: {
    title: 'CurseForge API Key (necesaria para usar CurseForge)',
    placeholder: 'Pega tu API Key de CurseForge',
    note: 'Esta versión de Quarn no incluye una clave de CurseForge: guarda la tuya para buscar e instalar contenido de CurseForge.',
  },
};

export function DefaultsSection({ curseForgeKey: key }: { curseForgeKey: SettingsDialogState['key'] }) {
  const canSave = key.field.trim().length >= MIN_KEY_LENGTH;
  const texts = key.builtIn ? KEY_TEXTS.builtIn : KEY_TEXTS.own;
  return (
    <div className="flex flex-col gap-6">
      <Group
        title={texts.title}
        aside={
          key.present ? (
            <span className="flex shrink-0 items-center gap-1.5 rounded-md border border-success/35 bg-success/[0.08] px-2 py-0.5 text-[11px] font-semibold text-fg" data-key-badge>
              <CheckCircle2 size={12} className="text-success" aria-hidden="true" />
              Activa
            </span>
          ) : (
            <span className="shrink-0 rounded-md border border-line bg-tint/[0.06] px-2 py-0.5 text-[11px] font-semibold text-muted" data-key-badge>
              No configurada
            </span>
          )
        }
      >
        <div className="flex gap-2">
          <div className="relative min-w-0 flex-1">
            <KeyRound size={15} className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-subtle" aria-hidden="true" />
            <input
              type="password"
              autoComplete="off"
              spellCheck={false}
              className="sk-input font-mono !pl-9 !text-xs"
              aria-label="CurseForge API Key"
              placeholder={texts.placeholder}
              value={key.field}
              onChange={(e) => key.setField(e.target.value)}
              onKeyDown={(e) => {
                // Enter stores the key, as its button does, instead of saving the whole dialog.
                if (e.key !== 'Enter') return;
                e.preventDefault();
                if (canSave) void key.save();
              }}
            />
          </div>
          <button type="button" className="sk-btn-primary shrink-0" disabled={!canSave} onClick={() => void key.save()}>
            Guardar clave
          </button>
          {key.present && (
            <button type="button" className="sk-btn-secondary shrink-0" onClick={() => void key.reset()}>
              Restablecer
            </button>
          )}
        </div>
        {key.message && (
          <p className="text-xs text-soft" data-key-message>
            {key.message}
          </p>
        )}
        <p className="text-xs text-muted" data-key-note>
          {texts.note}
        </p>
      </Group>

      <InfoPanel icon={MonitorSmartphone} title="Cuenta Premium de Microsoft">
        El inicio de sesión oficial de Minecraft se abre directamente en una ventana integrada de Microsoft, sin códigos manuales ni
        configuración adicional.
      </InfoPanel>
    </div>
  );
}
