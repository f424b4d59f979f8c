// The view area's switcher: the active view in a layer of its own.
import { Suspense, useState, type ReactNode } from 'react';
import { AnimatePresence, motion, useIsPresent } from 'motion/react';
import { ViewEnteredContext, instant, presets, standardSpring, useReducedMotionFlag } from '../lib/motion';

// Replaces the view when its key (one per visit of a tab) changes: the old one fades out
// upwards, then the new one rises in; instantaneous under reduced motion and for the first view
// after start-up. The new view is built at once, unseen beneath the fading one, so its first
// frame is ready when the fade ends instead of being built only then. A key is never shown
// again once it has left: a leaving layer whose key came back would be brought back whole,
// with the state of the visit that left.
export function ViewSwitcher({ viewKey, children }: { viewKey: string; children: ReactNode }) {
  const reduced = useReducedMotionFlag();
  const [firstKey] = useState(viewKey);
  const [switched, setSwitched] = useState(false);
  if (viewKey !== firstKey && !switched) setSwitched(true);
  return (
    <AnimatePresence initial={false}>
      <ViewLayer key={viewKey} animated={switched && !reduced}>
        {children}
      </ViewLayer>
    </AnimatePresence>
  );
}

const VIEW_EXIT_SECONDS = presets.view.exit.transition.duration;

// One view in the switcher. While it leaves it takes no input and is hidden from assistive
// technology; an entering view waits for the leaving one's fade before it rises, and tells
// its content when it has arrived. `data-view-layer` says which of the two a layer is.
function ViewLayer({ animated, children }: { animated: boolean; children: ReactNode }) {
  const present = useIsPresent();
  const [entered, setEntered] = useState(!animated);
  return (
    <motion.div
      className="absolute inset-0"
      data-view-layer={present ? 'present' : 'leaving'}
      inert={!present}
      aria-hidden={present ? undefined : true}
      initial={animated ? presets.view.initial : false}
      animate={
        animated
          ? { ...presets.view.animate, transition: { ...standardSpring, delay: VIEW_EXIT_SECONDS } }
          : { opacity: 1, y: 0, transition: instant }
      }
      exit={animated ? presets.view.exit : { opacity: 0, transition: instant }}
      onAnimationComplete={() => setEntered(true)}
    >
      <ViewEnteredContext.Provider value={entered}>
        <Suspense fallback={null}>{children}</Suspense>
      </ViewEnteredContext.Provider>
    </motion.div>
  );
}
