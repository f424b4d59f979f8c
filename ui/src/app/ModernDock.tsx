// The floating dock: icon buttons for the tabs, a new-instance button, the recent
// instances, friends and settings. Every entry shows its name beside the dock while the
// pointer is over it or the keyboard focus is on it.
import { motion } from 'motion/react';
import { Plus, Settings as SettingsIcon, Users } from 'lucide-react';
import type { ReactNode } from 'react';
import { InstanceIcon } from '../components/InstanceIcon';
import { recentInstances } from '../lib/instances';
import { useShell, useShellState } from '../lib/shellContext';
import { useReducedMotionFlag } from '../lib/motion';
import { AccentPill } from '../components/AccentPill';
import type { NavigationProps } from './navigationProps';
import { TABS } from './tabs';

const plain =
  'peer relative flex h-10 w-10 items-center justify-center rounded-xl text-muted transition-colors hover:bg-tint/[0.07] hover:text-ink';

/** One dock entry: the button (a `peer`) followed by its tooltip. */
function DockEntry({ tooltip, children }: { tooltip: ReactNode; children: ReactNode }) {
  return (
    <div className="group relative shrink-0">
      {children}
      <span
        role="tooltip"
        className="quarn-dock-tooltip pointer-events-none absolute left-[62px] top-1/2 z-10 -translate-y-1/2 translate-x-1 whitespace-nowrap rounded-lg border border-line bg-surface px-2.5 py-1.5 text-xs font-medium text-fg opacity-0 shadow-[0_12px_30px_-12px_rgba(0,0,0,0.55)] transition duration-150 group-hover:translate-x-0 group-hover:opacity-100 peer-focus-visible:translate-x-0 peer-focus-visible:opacity-100"
      >
        {tooltip}
      </span>
    </div>
  );
}

const Divider = () => <span className="quarn-dock-divider h-px w-8 shrink-0 bg-divider" />;

export function ModernDock({ activeTab, instancesLoaded, instances, onSelectTab, onOpenFriends, onOpenSettings }: NavigationProps) {
  const { runningIds } = useShellState();
  const { openNewInstance } = useShell();
  const reduced = useReducedMotionFlag();
  const recents = instancesLoaded ? recentInstances(instances) : [];
  const grow = (scale: number) => (reduced ? {} : { whileHover: { scale }, whileTap: { scale: 0.92 } });
  return (
    // Above the view, so that the tooltips beside the dock are painted over it.
    <div className="relative z-20 w-[86px] shrink-0">
      <nav aria-label="Dock de navegación" className="quarn-glass quarn-dock absolute bottom-3 left-3 top-3 flex w-[62px] select-none flex-col items-center rounded-[22px] py-3">
        {TABS.map((t) => {
          const active = t.id === activeTab;
          const Icon = t.icon;
          return (
            <DockEntry key={t.id} tooltip={t.label}>
              <button
                type="button"
                aria-label={t.label}
                aria-current={active ? 'page' : undefined}
                onClick={() => onSelectTab(t.id)}
                className={active ? 'peer relative flex h-10 w-10 items-center justify-center rounded-xl text-on-accent' : plain}
              >
                {active && <AccentPill layoutId="quarn-dock-pill" className="rounded-xl" />}
                <Icon size={18} className="relative" />
              </button>
            </DockEntry>
          );
        })}
        <DockEntry tooltip="Nueva instancia">
          <motion.button
            type="button"
            aria-label="Nueva instancia"
            onClick={openNewInstance}
            {...grow(1.07)}
            className="peer flex h-10 w-10 items-center justify-center rounded-xl border border-dashed border-tint/[0.25] text-muted transition-colors hover:border-tint/[0.4] hover:text-ink"
          >
            <Plus size={18} />
          </motion.button>
        </DockEntry>
        {recents.length > 0 && <Divider />}
        {recents.map((i) => {
          const running = runningIds.includes(i.id);
          return (
            <DockEntry key={i.id} tooltip={`${i.name} (${i.version})`}>
              <motion.button
                type="button"
                aria-label={`${i.name} (${i.version})`}
                data-recent={i.id}
                data-running={running ? 'true' : undefined}
                onClick={() => onSelectTab('library')}
                {...grow(1.08)}
                className={`peer relative flex h-10 w-10 items-center justify-center rounded-xl border bg-raised ${
                  running ? 'border-emerald-400/80 shadow-[0_0_14px_rgba(52,211,153,0.35)]' : 'border-line'
                }`}
              >
                <span className="flex h-full w-full items-center justify-center overflow-hidden rounded-xl">
                  <InstanceIcon icon={i.icon} customImage={i.iconDataUrl} name={i.name} size={i.iconDataUrl ? 38 : 24} />
                </span>
                {running && <span className="absolute -right-1 -top-1 h-2.5 w-2.5 rounded-full bg-emerald-400 ring-2 ring-surface" />}
              </motion.button>
            </DockEntry>
          );
        })}
        <div className="flex-1" />
        <Divider />
        <DockEntry tooltip="Amigos">
          <button type="button" aria-label="Amigos" onClick={onOpenFriends} className={plain}>
            <Users size={18} />
          </button>
        </DockEntry>
        <DockEntry tooltip="Ajustes">
          <button type="button" aria-label="Ajustes" onClick={onOpenSettings} className={plain}>
            <SettingsIcon size={18} />
          </button>
        </DockEntry>
      </nav>
    </div>
  );
}
