// The dashboard (tab "dashboard", the start tab): a greeting, the installations under way,
// the four most recent instances, play time with memory and Java, and three featured
// modpacks that install in one click. Everything but the modpacks comes from the app shell.
import { motion } from 'motion/react';
import { Plus } from 'lucide-react';
import type { ReactNode } from 'react';
import type { Instance, JavaStatus } from '../../api/types';
import { isInstallBusy } from '../../lib/instances';
import { presets, useReducedMotionFlag } from '../../lib/motion';
import { useShell, useShellState } from '../../lib/shellContext';
import { isDesktopShell } from '../../shell';
import { FeaturedModpacks } from './FeaturedModpacks';
import { RecentInstances } from './RecentInstances';
import { SessionCard } from './SessionCard';
import { useFeaturedModpacks } from './useFeaturedModpacks';

export interface DashboardProps {
  username: string;
  /** False until the first instance list answered. */
  instancesLoaded: boolean;
  instances: Instance[];
  playSeconds: number;
  memoryGb: number;
  javaPath: string;
  javaReport: JavaStatus | null;
  onNavigate: (tab: 'library' | 'content') => void;
  onOpenJavaPrompt: () => void;
  onInstanceCreated: () => void;
}

/** A section that enters after the one before it (unless motion is reduced). */
function Stagger({ children, className = '', section }: { children: ReactNode; className?: string; section?: string }) {
  return (
    <motion.div variants={{ hidden: presets.listItem.initial, shown: presets.listItem.animate }} className={className} data-section={section}>
      {children}
    </motion.div>
  );
}

export function Dashboard(props: DashboardProps) {
  const reduced = useReducedMotionFlag();
  const { openNewInstance } = useShell();
  const { installs } = useShellState();
  const featured = useFeaturedModpacks({
    inShell: isDesktopShell(),
    javaPath: props.javaPath,
    onInstanceCreated: props.onInstanceCreated,
  });
  const underWay = Object.values(installs).filter(isInstallBusy);
  const nameOf = (id: string) => props.instances.find((i) => i.id === id)?.name ?? 'Instancia';

  return (
    <section className="sk-workspace h-full select-none overflow-y-auto" data-view="dashboard">
      <motion.div
        className="mx-auto flex max-w-[1600px] flex-col gap-6"
        variants={{ hidden: presets.list.initial, shown: presets.list.animate }}
        initial={reduced ? false : 'hidden'}
        animate="shown"
      >
        <Stagger className="flex flex-wrap items-end justify-between gap-4">
          <div className="min-w-0">
            <p className="quarn-accent-text text-[11px] font-semibold uppercase tracking-[0.18em]">Centro de quarn</p>
            <h1 className="mt-1 truncate text-[28px] font-bold text-ink">Listo para despegar, {props.username || 'Explorador'}</h1>
            <p className="mt-1 text-[13px] text-muted">Tus mundos configurados y telemetría local en tiempo real</p>
          </div>
          <button type="button" className="sk-btn-primary !py-2.5" onClick={openNewInstance}>
            <Plus size={15} />
            Nueva instancia
          </button>
        </Stagger>

        {underWay.length > 0 && (
          <Stagger className="sk-card p-5" section="installs">
            <h2 className="mb-3 text-[15px] font-semibold text-ink">Instalaciones en curso</h2>
            <ul className="flex flex-col gap-3">
              {underWay.map((p) => (
                <li key={p.instanceId} data-install={p.instanceId}>
                  <div className="mb-1.5 flex items-baseline justify-between gap-3 text-[12px]">
                    <span className="min-w-0 truncate text-fg">
                      <span className="font-semibold text-ink">{nameOf(p.instanceId)}</span>
                      {' · '}
                      {p.phase}
                    </span>
                    <span className="quarn-accent-text shrink-0 font-semibold tabular-nums">{p.percent}%</span>
                  </div>
                  <div className="h-1.5 overflow-hidden rounded-full bg-tint/[0.08]">
                    <div className="quarn-accent-gradient h-full rounded-full transition-[width] duration-300" style={{ width: `${p.percent}%` }} />
                  </div>
                </li>
              ))}
            </ul>
          </Stagger>
        )}

        <Stagger className="grid items-start gap-6 xl:grid-cols-[minmax(0,1fr)_360px] 2xl:grid-cols-[minmax(0,1fr)_420px]">
          <RecentInstances
            loaded={props.instancesLoaded}
            instances={props.instances}
            memoryGb={props.memoryGb}
            onOpenLibrary={() => props.onNavigate('library')}
          />
          <SessionCard
            playSeconds={props.playSeconds}
            memoryGb={props.memoryGb}
            javaReport={props.javaReport}
            onOpenJavaPrompt={props.onOpenJavaPrompt}
          />
        </Stagger>

        <Stagger>
          <FeaturedModpacks {...featured} onOpenCatalogue={() => props.onNavigate('content')} />
        </Stagger>
      </motion.div>
    </section>
  );
}
