import { motion } from 'motion/react';
import type { Instance } from '../api/types';
import { instant, standardSpring, useReducedMotionFlag } from '../lib/motion';
import type { TabId } from './tabs';

export interface NavigationProps {
  layout: string;
  activeTab: TabId;
  /** False until the first instance list answered: no recent entries until then. */
  instancesLoaded: boolean;
  instances: Instance[];
  onSelectTab: (id: TabId) => void;
  onOpenFriends: () => void;
  onOpenSettings: () => void;
}

/** The accent pill behind the active entry; it glides between entries on a tab change. */
export function AccentPill({ layoutId, className }: { layoutId: string; className: string }) {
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
