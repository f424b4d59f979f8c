// The library's scrolling list: rows of one to three cards (by the width available) or one
// row per instance, of which only those near the visible part are built. A new search, sort
// or layout builds the list anew, and the cards then on screen enter one after another.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { motion } from 'motion/react';
import { useVirtualizer } from '@tanstack/react-virtual';
import type { Instance } from '../../api/types';
import { presets, standardSpring, useReducedMotionFlag } from '../../lib/motion';
import type { LibraryLayout } from './libraryModel';

interface InstanceListProps {
  items: Instance[];
  layout: LibraryLayout;
  rebuildKey: string;
  renderItem: (instance: Instance) => ReactNode;
}

const GAP = { grid: 16, list: 10 };
const ESTIMATE = { grid: 184, list: 68 };

function columnsFor(width: number, layout: LibraryLayout): number {
  if (layout === 'list') return 1;
  if (width >= 1000) return 3;
  if (width >= 600) return 2;
  return 1;
}

// The width and the scrolling area the list had when last seen. A list built again (on
// another visit to the tab, or for a new search, sort or layout) starts from them, so its
// first render already has the right columns and rows instead of being built twice.
let lastWidth = 0;
let lastRect = { width: 0, height: 0 };

function useWidth(ref: React.RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(lastWidth);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      lastWidth = el.clientWidth;
      setWidth(lastWidth);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}

export function InstanceList(props: InstanceListProps) {
  // A fresh list (and its entry animation) for every new search, sort or layout.
  return <VirtualRows key={props.rebuildKey} {...props} />;
}

function VirtualRows({ items, layout, renderItem }: InstanceListProps) {
  const reduced = useReducedMotionFlag();
  const scrollRef = useRef<HTMLDivElement>(null);
  const columnRef = useRef<HTMLDivElement>(null);
  const columns = Math.max(1, columnsFor(useWidth(columnRef), layout));
  const rows = Math.ceil(items.length / columns);

  // The virtualizer is read afresh on every render; nothing here memoises what it answers.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: rows,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ESTIMATE[layout],
    gap: GAP[layout],
    overscan: 3,
    paddingStart: 4,
    paddingEnd: 4,
    initialRect: lastRect,
    onChange: (instance) => {
      if (instance.scrollRect) lastRect = instance.scrollRect;
    },
  });

  // Only the cards on screen when the list was built make an entrance; rows reached later
  // by scrolling, or built again after scrolling back, appear at once.
  const virtualRows = virtualizer.getVirtualItems();
  const lastRow = virtualRows.length > 0 ? virtualRows[virtualRows.length - 1].index : null;
  const [entering, setEntering] = useState<number | null>(null);
  useLayoutEffect(() => {
    if (entering === null && lastRow !== null) setEntering(lastRow);
  }, [entering, lastRow]);
  const [entranceOver, setEntranceOver] = useState(false);
  useEffect(() => {
    const timer = window.setTimeout(() => setEntranceOver(true), 900);
    return () => window.clearTimeout(timer);
  }, []);

  return (
    <div ref={scrollRef} className="quarn-workspace-bleed min-h-0 flex-1 overflow-y-auto" data-instance-list={layout} data-columns={columns}>
      <div ref={columnRef} className="quarn-view-column mt-4">
        <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
          {virtualRows.map((row) => {
            const first = row.index * columns;
            const rowItems = items.slice(first, first + columns);
            const animate = !reduced && !entranceOver && (entering === null || row.index <= entering);
            return (
              <div
                key={row.key}
                data-index={row.index}
                ref={virtualizer.measureElement}
                className={layout === 'grid' ? 'absolute left-0 top-0 grid w-full items-stretch gap-4' : 'absolute left-0 top-0 w-full'}
                style={{
                  transform: `translateY(${row.start}px)`,
                  gridTemplateColumns: layout === 'grid' ? `repeat(${columns}, minmax(0, 1fr))` : undefined,
                }}
              >
                {rowItems.map((instance, column) => (
                  <motion.div
                    key={instance.id}
                    className="min-w-0"
                    initial={animate ? presets.listItem.initial : false}
                    animate={{ opacity: 1, y: 0 }}
                    transition={{ ...standardSpring, delay: 0.02 + (row.index * columns + column) * 0.04 }}
                  >
                    {renderItem(instance)}
                  </motion.div>
                ))}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
