// The classic side bar: tab buttons with labels, the new-instance button, recent instances
// and, at the bottom, friends and settings.
import { Plus, Settings as SettingsIcon, Users } from 'lucide-react';
import { InstanceIcon } from '../components/InstanceIcon';
import { recentInstances } from '../lib/instances';
import { useShell, useShellState } from '../lib/shellContext';
import { AccentPill } from '../components/AccentPill';
import type { NavigationProps } from './navigationProps';
import { TABS } from './tabs';

const heading = 'px-2.5 pb-2 text-[10px] font-semibold uppercase tracking-[0.16em] text-subtle';
const entry = 'flex h-9 items-center gap-3 rounded-xl px-3 text-[13px] font-medium text-muted transition-colors hover:bg-tint/[0.05] hover:text-ink';

export function ClassicSidebar({ activeTab, instancesLoaded, instances, onSelectTab, onOpenFriends, onOpenSettings }: NavigationProps) {
  const { runningIds } = useShellState();
  const { openNewInstance } = useShell();
  const recents = recentInstances(instances);
  return (
    <nav
      aria-label="Navegación clásica"
      className="flex w-56 shrink-0 select-none flex-col border-r border-divider bg-surface/70 px-3 pb-3 pt-4 text-fg backdrop-blur-xl"
    >
      <p className={heading}>Navegación</p>
      <div className="flex flex-col gap-0.5">
        {TABS.map((t) => {
          const active = t.id === activeTab;
          const Icon = t.icon;
          return (
            <button
              key={t.id}
              type="button"
              aria-current={active ? 'page' : undefined}
              onClick={() => onSelectTab(t.id)}
              className={`relative ${entry} ${active ? '!text-on-accent hover:bg-transparent' : ''}`}
            >
              {active && <AccentPill layoutId="quarn-classic-pill" className="rounded-xl" />}
              <Icon size={16} className="relative" />
              <span className="relative truncate">{t.label}</span>
            </button>
          );
        })}
      </div>
      <button
        type="button"
        onClick={openNewInstance}
        className="quarn-accent-soft quarn-accent-text mt-3 flex h-9 items-center gap-2.5 rounded-xl px-3 text-[13px] font-semibold transition hover:brightness-110"
      >
        <Plus size={16} />
        Nueva instancia
      </button>
      <div className="my-2.5 h-px shrink-0 bg-divider" />
      <p className={heading}>Recientes</p>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {!instancesLoaded ? null : recents.length === 0 ? (
          <p className="px-2.5 text-xs text-subtle">Sin instancias aún</p>
        ) : (
          recents.map((i) => {
            const running = runningIds.includes(i.id);
            return (
              <button
                key={i.id}
                type="button"
                data-recent={i.id}
                data-running={running ? 'true' : undefined}
                onClick={() => onSelectTab('library')}
                className="quarn-side-recent flex w-full items-center gap-2.5 rounded-xl px-2 text-left transition-colors hover:bg-tint/[0.05]"
              >
                <span
                  className={`relative flex h-7 w-7 shrink-0 items-center justify-center rounded-lg border bg-raised ${
                    running ? 'border-emerald-400/70' : 'border-line'
                  }`}
                >
                  <InstanceIcon icon={i.icon} customImage={i.iconDataUrl} name={i.name} size={i.iconDataUrl ? 28 : 18} />
                  {running && <span className="absolute -right-0.5 -top-0.5 h-2 w-2 rounded-full bg-emerald-400 ring-2 ring-surface" />}
                </span>
                <span className="min-w-0">
                  <span className="block truncate text-xs font-medium leading-4 text-fg">{i.name}</span>
                  <span className="block truncate font-mono text-[10px] leading-[13px] text-subtle">{i.version}</span>
                </span>
              </button>
            );
          })
        )}
      </div>
      <div className="mt-2 flex flex-col gap-0.5 border-t border-divider pt-2">
        <button type="button" onClick={onOpenFriends} className={entry}>
          <Users size={16} />
          Amigos
        </button>
        <button type="button" onClick={onOpenSettings} className={entry}>
          <SettingsIcon size={16} />
          Ajustes
        </button>
      </div>
    </nav>
  );
}
