// Shared animation presets and the page-wide reduced-motion switch.
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { MotionConfig, type Transition } from 'motion/react';

export const standardSpring: Transition = { type: 'spring', stiffness: 380, damping: 30, mass: 0.8 };
export const instant: Transition = { duration: 0 };

export const presets = {
  dialog: {
    initial: { opacity: 0, scale: 0.94, y: 12 },
    animate: { opacity: 1, scale: 1, y: 0, transition: standardSpring },
    exit: { opacity: 0, scale: 0.95, y: 8, transition: { duration: 0.14, ease: 'easeOut' } },
  },
  drawer: {
    initial: { x: '100%', opacity: 0.6 },
    animate: { x: 0, opacity: 1, transition: standardSpring },
    exit: { x: '100%', opacity: 0.4, transition: { duration: 0.18, ease: 'easeInOut' } },
  },
  list: {
    initial: { opacity: 0 },
    animate: { opacity: 1, transition: { staggerChildren: 0.04, delayChildren: 0.02 } },
  },
  listItem: {
    initial: { opacity: 0, y: 10 },
    animate: { opacity: 1, y: 0, transition: standardSpring },
  },
  view: {
    initial: { opacity: 0, y: 8 },
    animate: { opacity: 1, y: 0, transition: standardSpring },
    exit: { opacity: 0, y: -6, transition: { duration: 0.12, ease: 'easeOut' } },
  },
  instantaneous: {
    initial: { opacity: 0 },
    animate: { opacity: 1, transition: instant },
    exit: { opacity: 0, transition: instant },
  },
} as const;

const ReducedMotionContext = createContext(false);

/** False while the view around it is still rising in after a tab change. */
export const ViewEnteredContext = createContext(true);

/** Whether the view has finished its entrance: heavy work that holds the page's thread
 * (a WebGL context) waits for it, so that it never stalls the animation. */
export function useViewEntered(): boolean {
  return useContext(ViewEnteredContext);
}

export function useReducedMotionFlag(): boolean {
  return useContext(ReducedMotionContext);
}

function useSystemReducedMotion(): boolean {
  const query = '(prefers-reduced-motion: reduce)';
  const [reduce, setReduce] = useState(() => {
    try {
      return window.matchMedia(query).matches;
    } catch {
      return false;
    }
  });
  useEffect(() => {
    let mql: MediaQueryList;
    try {
      mql = window.matchMedia(query);
    } catch {
      return;
    }
    const onChange = () => setReduce(mql.matches);
    mql.addEventListener('change', onChange);
    return () => mql.removeEventListener('change', onChange);
  }, []);
  return reduce;
}

/** Provides the flag and the default spring to the whole page. */
export function MotionProvider({ motionSetting, children }: { motionSetting: boolean; children: ReactNode }) {
  const systemReduce = useSystemReducedMotion();
  const reduced = !motionSetting || systemReduce;
  return (
    <ReducedMotionContext.Provider value={reduced}>
      <MotionConfig reducedMotion={reduced ? 'always' : 'never'} transition={reduced ? instant : standardSpring}>
        <div data-reduced-motion={reduced ? 'true' : 'false'} className="contents">
          {children}
        </div>
      </MotionConfig>
    </ReducedMotionContext.Provider>
  );
}

/** The preset to use for a control, or the instantaneous one under reduced motion. */
export function usePreset<K extends keyof typeof presets>(name: K) {
  const reduced = useReducedMotionFlag();
  return reduced ? presets.instantaneous : presets[name];
}
