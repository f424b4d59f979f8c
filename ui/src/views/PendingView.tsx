// The frame of a tab whose view is not built yet: its title and a short notice.
import type { TabDef } from '../app/tabs';
import { BlockIcon } from '../components/BlockIcon';
import { OUTSIDE_SHELL_MESSAGE } from '../shell';

export function PendingView({ tab, inShell }: { tab: TabDef; inShell: boolean }) {
  const Icon = tab.icon;
  return (
    <section className="sk-workspace flex h-full flex-col overflow-y-auto" data-view={tab.id}>
      <header className="mb-6 shrink-0">
        <p className="quarn-accent-text text-[11px] font-semibold uppercase tracking-[0.18em]">Quarn Launcher</p>
        <h1 className="mt-1 text-[26px] font-bold text-ink">{tab.label}</h1>
      </header>
      <div className="sk-card relative flex min-h-[360px] flex-1 flex-col items-center justify-center gap-5 overflow-hidden px-8 py-16 text-center">
        <div className="pointer-events-none flex items-end gap-1" aria-hidden="true">
          <BlockIcon icon="block:grass" size={52} className="translate-y-1 opacity-80" />
          <BlockIcon icon="block:crafting_table" size={68} />
          <BlockIcon icon="block:diamond" size={52} className="translate-y-1 opacity-80" />
        </div>
        <div className="flex flex-col items-center">
          <span className="quarn-accent-soft quarn-accent-text mb-3 flex items-center gap-2 rounded-full px-3 py-1 text-[11px] font-semibold">
            <Icon size={13} />
            {tab.label}
          </span>
          <p className="max-w-sm text-[13px] leading-relaxed text-muted">
            {inShell ? 'Esta sección llegará en una próxima versión de Quarn Launcher.' : OUTSIDE_SHELL_MESSAGE}
          </p>
        </div>
      </div>
    </section>
  );
}
