// The settings dialog: one form with the sections in a side list. Every change is shown at
// once through the shell's preview; "Guardar cambios" (or Enter in a text field) stores the
// whole copy, every other way out discards it.
import { X } from 'lucide-react';
import type { JavaInstallProgressPayload } from '../../api/types';
import { IconButton } from '../../components/IconButton';
import { Modal } from '../../components/Modal';
import type { Settings } from '../../lib/settings';
import { useDialogSession } from '../../lib/useDialogSession';
import { AppearanceSection } from './AppearanceSection';
import { DefaultsSection } from './DefaultsSection';
import { AboutSection, FriendsSection, GeneralSection, NotificationsSection, PrivacySection, StorageSection } from './InfoSections';
import { JavaSection } from './JavaSection';
import { SECTIONS } from './sections';
import { useSettingsDialog } from './useSettingsDialog';

interface SettingsDialogProps {
  open: boolean;
  stored: Settings;
  appVersion: string;
  javaProgress: JavaInstallProgressPayload | null;
  onPreview: (settings: Settings) => void;
  onSave: (settings: Settings) => void;
  onClose: () => void;
}

type BodyProps = Omit<SettingsDialogProps, 'open'>;

function SettingsBody({ stored, appVersion, javaProgress, onPreview, onSave, onClose }: BodyProps) {
  const state = useSettingsDialog(stored, onPreview);
  const { unsaved, change } = state;
  const current = SECTIONS.find((s) => s.id === state.section) ?? SECTIONS[0];

  let content;
  switch (current.id) {
    case 'general':
      content = <GeneralSection settings={unsaved} change={change} />;
      break;
    case 'appearance':
      content = <AppearanceSection settings={unsaved} change={change} />;
      break;
    case 'friends':
      content = <FriendsSection />;
      break;
    case 'java':
      content = <JavaSection settings={unsaved} change={change} java={state.java} systemMemory={state.systemMemory} progress={javaProgress} />;
      break;
    case 'storage':
      content = <StorageSection />;
      break;
    case 'defaults':
      content = <DefaultsSection curseForgeKey={state.key} />;
      break;
    case 'privacy':
      content = <PrivacySection settings={unsaved} change={change} />;
      break;
    case 'notifications':
      content = <NotificationsSection settings={unsaved} change={change} />;
      break;
    case 'about':
      content = <AboutSection appVersion={appVersion} />;
  }

  return (
    <form
      className="flex min-h-0 flex-1"
      data-settings-form
      onSubmit={(e) => {
        e.preventDefault();
        onSave(unsaved);
      }}
    >
      <aside className="flex w-[256px] shrink-0 flex-col border-r border-divider bg-inset/40 px-3 pb-3 pt-5">
        <h2 className="px-3 pb-3 text-[17px] font-bold text-ink">Ajustes</h2>
        <div className="flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto" role="tablist" aria-orientation="vertical" aria-label="Secciones de ajustes">
          {SECTIONS.map((s) => {
            const active = s.id === current.id;
            const Icon = s.icon;
            return (
              <button
                key={s.id}
                type="button"
                role="tab"
                aria-selected={active}
                data-section={s.id}
                onClick={() => state.setSection(s.id)}
                className={`flex h-9 shrink-0 items-center gap-2.5 rounded-xl px-3 text-left text-[13px] font-medium transition-colors ${
                  active ? 'quarn-accent-soft quarn-accent-text' : 'border border-transparent text-muted hover:bg-tint/[0.05] hover:text-ink'
                }`}
              >
                <Icon size={16} className="shrink-0" aria-hidden="true" />
                <span className="truncate">{s.label}</span>
              </button>
            );
          })}
        </div>
        <div className="mt-3 border-t border-divider px-3 pt-3">
          <p className="text-xs font-semibold text-fg">Quarn Launcher {appVersion}</p>
          <p className="mt-0.5 text-[11px] text-subtle">Motor nativo C++20 · Qt WebEngine</p>
        </div>
      </aside>

      <div className="flex min-w-0 flex-1 flex-col">
        <header className="flex items-start gap-3 border-b border-divider px-6 py-4">
          <div className="min-w-0 flex-1">
            <h3 className="truncate text-[15px] font-semibold text-ink" data-section-title>
              {current.label}
            </h3>
            <p className="mt-0.5 truncate text-xs text-muted">{current.subtitle}</p>
          </div>
          <IconButton label="Cerrar ajustes" onClick={onClose} className="-mr-1 h-8 w-8">
            <X size={16} />
          </IconButton>
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto px-6 py-5" role="tabpanel" aria-label={current.label} data-section-content={current.id}>
          {content}
        </div>
        <footer className="flex items-center justify-end gap-2 border-t border-divider px-6 py-3.5">
          <button type="button" className="sk-btn-secondary" onClick={onClose}>
            Cancelar
          </button>
          <button type="submit" className="sk-btn-primary">
            Guardar cambios
          </button>
        </footer>
      </div>
    </form>
  );
}

export function SettingsDialog({ open, onClose, ...body }: SettingsDialogProps) {
  // Keyed by the opening: reopened while it still fades out, it starts afresh all the same.
  const session = useDialogSession(open ? 'open' : null);
  return (
    <Modal open={open} title="Ajustes" ownLayout="h-[680px] max-w-[940px]" onClose={onClose}>
      <SettingsBody key={session.id} {...body} onClose={onClose} />
    </Modal>
  );
}
