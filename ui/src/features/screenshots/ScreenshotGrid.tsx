// The gallery's sections as one virtual list of rows (section titles and rows of tiles): only
// the rows near the visible part of the view are in the page, so a gallery of thousands of
// pictures scrolls as lightly as one of a dozen.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type RefObject } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { Trash2 } from 'lucide-react';
import type { ScreenshotEntry } from '../../api/types';
import type { Section } from './gallery';
import { ScreenshotTile, type TileActions } from './ScreenshotTile';

const GAP = 16;
const SECTION_GAP = 24;
const HEAD_HEIGHT = 40;
const EMPTY_HEIGHT = 76;

type Row =
  | { kind: 'head'; key: string; section: Section; first: boolean }
  | { kind: 'empty'; key: string }
  | { kind: 'tiles'; key: string; entries: ScreenshotEntry[] };

// One column, two from 768 px of window width, three from 1280 px.
const WIDE = '(min-width: 1280px)';
const MEDIUM = '(min-width: 768px)';
function subscribeColumns(onChange: () => void) {
  const queries = [window.matchMedia(WIDE), window.matchMedia(MEDIUM)];
  queries.forEach((q) => q.addEventListener('change', onChange));
  return () => queries.forEach((q) => q.removeEventListener('change', onChange));
}
function columnsNow() {
  return window.matchMedia(WIDE).matches ? 3 : window.matchMedia(MEDIUM).matches ? 2 : 1;
}

function toRows(sections: Section[], columns: number): Row[] {
  const rows: Row[] = [];
  sections.forEach((section, i) => {
    rows.push({ kind: 'head', key: `h:${section.key}`, section, first: i === 0 });
    if (section.entries.length === 0) rows.push({ kind: 'empty', key: `e:${section.key}` });
    for (let at = 0; at < section.entries.length; at += columns) {
      rows.push({ kind: 'tiles', key: `t:${section.key}:${at}`, entries: section.entries.slice(at, at + columns) });
    }
  });
  return rows;
}

interface GridProps extends TileActions {
  sections: Section[];
  scrollRef: RefObject<HTMLElement | null>;
  deleting: string | null;
  onDeleteGroup: (section: Section) => void;
}

export function ScreenshotGrid({ sections, scrollRef, deleting, onDeleteGroup, ...actions }: GridProps) {
  const columns = useSyncExternalStore(subscribeColumns, columnsNow);
  const rows = useMemo(() => toRows(sections, columns), [sections, columns]);
  const listRef = useRef<HTMLDivElement>(null);
  // The list's width (for the tile height) and its offset inside the scrolling view.
  const [metrics, setMetrics] = useState({ width: 0, margin: 0 });
  // Tiles of the first screen enter with the list's motion; later ones simply appear.
  const [intro, setIntro] = useState(true);

  useEffect(() => {
    const list = listRef.current;
    const scroller = scrollRef.current;
    if (!list || !scroller) return;
    const measure = () => {
      const margin = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      setMetrics((m) => (m.width === list.clientWidth && m.margin === margin ? m : { width: list.clientWidth, margin }));
    };
    const observer = new ResizeObserver(measure);
    observer.observe(list);
    if (list.parentElement) observer.observe(list.parentElement);
    const timer = window.setTimeout(() => setIntro(false), 700);
    return () => {
      observer.disconnect();
      window.clearTimeout(timer);
    };
  }, [scrollRef]);

  const tileHeight = metrics.width > 0 ? ((metrics.width - GAP * (columns - 1)) / columns) * (9 / 16) : 180;
  // The virtualizer's functions are used right here, never memoised by the page.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: (i) => {
      const row = rows[i];
      if (row.kind === 'head') return HEAD_HEIGHT + (row.first ? 0 : SECTION_GAP);
      if (row.kind === 'empty') return EMPTY_HEIGHT;
      return Math.round(tileHeight) + GAP;
    },
    getItemKey: (i) => rows[i].key,
    scrollMargin: metrics.margin,
    overscan: 4,
  });

  return (
    <div ref={listRef} className="relative w-full" style={{ height: virtualizer.getTotalSize() }} data-grid data-columns={columns}>
      {virtualizer.getVirtualItems().map((item) => {
        const row = rows[item.index];
        return (
          <div
            key={row.key}
            data-index={item.index}
            ref={virtualizer.measureElement}
            className="absolute left-0 top-0 w-full"
            style={{ transform: `translateY(${item.start - metrics.margin}px)` }}
          >
            {row.kind === 'head' && (
              <div className={`flex h-10 items-center gap-2.5 ${row.first ? '' : 'mt-6'}`} data-section-title={row.section.title}>
                <h2 className="truncate text-[15px] font-semibold text-ink">{row.section.title}</h2>
                <span className="rounded-full border border-line bg-tint/[0.06] px-2 py-0.5 text-[11px] font-semibold text-soft">
                  {row.section.entries.length}
                </span>
                {row.section.groupId && (
                  <button
                    type="button"
                    onClick={() => onDeleteGroup(row.section)}
                    className="ml-auto flex items-center gap-1.5 rounded-lg px-2 py-1 text-[11px] font-semibold text-error transition hover:bg-error/10"
                  >
                    <Trash2 size={12} />
                    Eliminar grupo
                  </button>
                )}
              </div>
            )}
            {row.kind === 'empty' && (
              <p className="mb-4 rounded-2xl border border-dashed border-tint/[0.16] px-4 py-4 text-[12px] leading-relaxed text-muted">
                Este grupo todavía no tiene capturas. Pasa el cursor sobre cualquier captura y pulsa el icono de etiqueta para añadirla.
              </p>
            )}
            {row.kind === 'tiles' && (
              <div className="grid gap-4 pb-4" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
                {row.entries.map((entry, position) => (
                  <ScreenshotTile
                    key={entry.id}
                    entry={entry}
                    deleting={deleting === entry.id}
                    enter={intro}
                    index={item.index + position}
                    {...actions}
                  />
                ))}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
