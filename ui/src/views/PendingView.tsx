// The frame of a tab whose view is not built yet: its title and a short notice.
import type { TabDef } from '../app/tabs';
import { OUTSIDE_SHELL_MESSAGE } from '../shell';

export function PendingView({ tab, inShell }: { tab: TabDef; inShell: boolean }) {
  const Icon = tab.icon;
  return (
    <section className="sk-workspace h-full overflow-y-auto" data-view={tab.id}>
      <div className="mx-auto flex max-w-5xl flex-col">
        <header className="mb-6">
          <p className="quarn-accent-text text-[11px] font-semibold uppercase tracking-[0.18em]">Quarn Launcher</p>
          <h1 className="mt-1 text-[26px] font-bold text-white">{tab.label}</h1>
        </header>
        <div className="sk-card flex min-h-[360px] flex-col items-center justify-center gap-4 px-8 py-16 text-center">
          <span className="quarn-accent-soft quarn-accent-text flex h-14 w-14 items-center justify-center rounded-2xl">
            <Icon size={26} />
          </span>
          <div>
            <p className="text-[15px] font-semibold text-white">{tab.label}</p>
            <p className="mt-1.5 max-w-sm text-[13px] leading-relaxed text-slate-400">
              {inShell ? 'Esta sección llegará en una próxima versión de Quarn Launcher.' : OUTSIDE_SHELL_MESSAGE}
            </p>
          </div>
        </div>
      </div>
    </section>
  );
}
