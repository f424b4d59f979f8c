// Navigation in two layouts: the floating dock (default) and the classic side bar.
import { motion } from 'motion/react';
import { Plus, Settings as SettingsIcon, Users } from 'lucide-react';
import type { ReactNode } from 'react';
import type { Instance } from '../api/types';
import { InstanceIcon } from '../components/InstanceIcon';
import { recentInstances } from '../lib/instances';
import { instant, standardSpring, useReducedMotionFlag } from '../lib/motion';
import { TABS, type TabId } from './tabs';

interface NavigationProps {
  layout: string;
  activeTab: TabId;
  instances: Instance[];
  runningIds: string[];
  onSelectTab: (id: TabId) => void;
  onNewInstance: () => void;
  onOpenFriends: () => void;
  onOpenSettings: () => void;
}

export function Navigation(props: NavigationProps) {
  return props.layout === 'classic' ? <ClassicSidebar {...props} /> : <ModernDock {...props} />;
}

// White on the accent pill in every theme (an inline colour escapes the light remapping).
const ACTIVE_TEXT = { color: '#ffffff' };

function AccentPill({ layoutId, className }: { layoutId: string; className: string }) {
  const reduced = useReducedMotionFlag();
  return (
    <motion.span
      layoutId={layoutId}
      data-accent-pill
      className={`quarn-accent-pill pointer-events-none absolute inset-0 ${className}`}
      transition={reduced ? instant : standardSpring}
    />
  );
}

function ClassicSidebar({ activeTab, instances, runningIds, onSelectTab, onNewInstance, onOpenFriends, onOpenSettings }: NavigationProps) {
  const recents = recentInstances(instances);
  return (
    <nav
      aria-label="Navegación clásica"
      className="flex w-56 shrink-0 select-none flex-col border-r border-white/[0.06] bg-[#101319]/70 px-3 pb-3 pt-4 backdrop-blur-xl"
    >
      <p className="px-2.5 pb-2 text-[10px] font-semibold uppercase tracking-[0.16em] text-slate-500">Navegación</p>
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
              style={active ? ACTIVE_TEXT : undefined}
              className={`relative flex h-9 items-center gap-3 rounded-xl px-3 text-[13px] font-medium transition-colors ${
                active ? '' : 'text-slate-400 hover:bg-white/[0.04] hover:text-slate-100'
              }`}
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
        onClick={onNewInstance}
        className="quarn-accent-soft quarn-accent-text mt-3 flex h-9 items-center gap-2.5 rounded-xl px-3 text-[13px] font-semibold transition hover:brightness-125"
      >
        <Plus size={16} />
        Nueva instancia
      </button>
      <div className="my-3 h-px bg-white/[0.06]" />
      <p className="px-2.5 pb-2 text-[10px] font-semibold uppercase tracking-[0.16em] text-slate-500">Recientes</p>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {recents.length === 0 ? (
          <p className="px-2.5 text-xs text-slate-500">Sin instancias aún</p>
        ) : (
          recents.map((i) => {
            const running = runningIds.includes(i.id);
            return (
              <button
                key={i.id}
                type="button"
                data-recent={i.id}
                onClick={() => onSelectTab('library')}
                className="flex w-full items-center gap-2.5 rounded-xl px-2 py-1.5 text-left transition-colors hover:bg-white/[0.04]"
              >
                <span
                  className={`relative flex h-7 w-7 shrink-0 items-center justify-center rounded-lg border bg-[#181C25] ${
                    running ? 'border-emerald-400/70' : 'border-white/[0.06]'
                  }`}
                >
                  <InstanceIcon icon={i.icon} customImage={i.iconDataUrl} name={i.name} size={i.iconDataUrl ? 28 : 18} />
                  {running && <span className="absolute -right-0.5 -top-0.5 h-2 w-2 rounded-full bg-emerald-400 ring-2 ring-[#101319]" />}
                </span>
                <span className="min-w-0">
                  <span className="block truncate text-xs font-medium text-slate-200">{i.name}</span>
                  <span className="block truncate font-mono text-[10px] text-slate-500">{i.version}</span>
                </span>
              </button>
            );
          })
        )}
      </div>
      <div className="mt-2 flex flex-col gap-0.5 border-t border-white/[0.06] pt-2">
        <button
          type="button"
          onClick={onOpenFriends}
          className="flex h-9 items-center gap-3 rounded-xl px-3 text-[13px] font-medium text-slate-400 transition-colors hover:bg-white/[0.04] hover:text-slate-100"
        >
          <Users size={16} />
          Amigos
        </button>
        <button
          type="button"
          onClick={onOpenSettings}
          className="flex h-9 items-center gap-3 rounded-xl px-3 text-[13px] font-medium text-slate-400 transition-colors hover:bg-white/[0.04] hover:text-slate-100"
        >
          <SettingsIcon size={16} />
          Ajustes
        </button>
      </div>
    </nav>
  );
}

function DockTooltip({ children }: { children: ReactNode }) {
  return (
    <span
      role="tooltip"
      className="quarn-dock-tooltip pointer-events-none absolute left-[62px] top-1/2 z-50 -translate-y-1/2 translate-x-1 whitespace-nowrap rounded-lg border border-white/[0.08] bg-[#13161D]/95 px-2.5 py-1.5 text-xs font-medium text-slate-100 opacity-0 shadow-[0_12px_30px_-12px_rgba(0,0,0,0.8)] backdrop-blur-xl transition duration-150 group-hover:translate-x-0 group-hover:opacity-100"
    >
      {children}
    </span>
  );
}

function ModernDock({ activeTab, instances, runningIds, onSelectTab, onNewInstance, onOpenFriends, onOpenSettings }: NavigationProps) {
  const reduced = useReducedMotionFlag();
  const recents = recentInstances(instances);
  const grow = (scale: number) => (reduced ? {} : { whileHover: { scale }, whileTap: { scale: 0.92 } });
  const plain =
    'relative flex h-10 w-10 items-center justify-center rounded-xl text-slate-400 transition-colors hover:bg-white/[0.06] hover:text-white';
  return (
    <div className="relative w-[86px] shrink-0">
      {/* Below 716 px of window height the usual spacing would push "Ajustes" out of the
          window (its minimum height is 660 px); tighter gaps keep every entry reachable. */}
      <nav
        aria-label="Dock de navegación"
        className="quarn-glass absolute bottom-3 left-3 top-3 flex w-[62px] select-none flex-col items-center gap-1.5 rounded-[22px] py-3 [@media(max-height:715px)]:gap-0.5"
      >
        {TABS.map((t) => {
          const active = t.id === activeTab;
          const Icon = t.icon;
          return (
            <div key={t.id} className="group relative">
              <button
                type="button"
                aria-label={t.label}
                aria-current={active ? 'page' : undefined}
                onClick={() => onSelectTab(t.id)}
                style={active ? ACTIVE_TEXT : undefined}
                className={active ? 'relative flex h-10 w-10 items-center justify-center rounded-xl' : plain}
              >
                {active && <AccentPill layoutId="quarn-dock-pill" className="rounded-xl" />}
                <Icon size={18} className="relative" />
              </button>
              <DockTooltip>{t.label}</DockTooltip>
            </div>
          );
        })}
        <div className="group relative mt-1">
          <motion.button
            type="button"
            aria-label="Nueva instancia"
            onClick={onNewInstance}
            {...grow(1.07)}
            className="flex h-10 w-10 items-center justify-center rounded-xl border border-dashed border-white/[0.18] text-slate-400 transition-colors hover:border-white/[0.3] hover:text-white"
          >
            <Plus size={18} />
          </motion.button>
          <DockTooltip>Nueva instancia</DockTooltip>
        </div>
        {recents.length > 0 && <span className="my-1 h-px w-8 bg-white/[0.08]" />}
        {recents.map((i) => {
          const running = runningIds.includes(i.id);
          return (
            <div key={i.id} className="group relative">
              <motion.button
                type="button"
                aria-label={`${i.name} (${i.version})`}
                data-recent={i.id}
                onClick={() => onSelectTab('library')}
                {...grow(1.08)}
                className={`relative flex h-10 w-10 items-center justify-center overflow-visible rounded-xl border bg-[#181C25] ${
                  running ? 'border-emerald-400/80 shadow-[0_0_14px_rgba(52,211,153,0.35)]' : 'border-white/[0.06]'
                }`}
              >
                <span className="flex h-full w-full items-center justify-center overflow-hidden rounded-xl">
                  <InstanceIcon icon={i.icon} customImage={i.iconDataUrl} name={i.name} size={i.iconDataUrl ? 38 : 24} />
                </span>
                {running && <span className="absolute -right-1 -top-1 h-2.5 w-2.5 rounded-full bg-emerald-400 ring-2 ring-[#13161D]" />}
              </motion.button>
              <DockTooltip>
                {i.name} ({i.version})
              </DockTooltip>
            </div>
          );
        })}
        <div className="flex-1" />
        <span className="my-1 h-px w-8 bg-white/[0.08]" />
        <div className="group relative">
          <button type="button" aria-label="Amigos" onClick={onOpenFriends} className={plain}>
            <Users size={18} />
          </button>
          <DockTooltip>Amigos</DockTooltip>
        </div>
        <div className="group relative">
          <button type="button" aria-label="Ajustes" onClick={onOpenSettings} className={plain}>
            <SettingsIcon size={18} />
          </button>
          <DockTooltip>Ajustes</DockTooltip>
        </div>
      </nav>
    </div>
  );
}
