// One picture of the gallery: its thumbnail cropped to 16:9, its instance, name, date and size,
// and on hover the buttons that act on it.
import { motion } from 'motion/react';
import { Copy, FolderOpen, Maximize2, Tag, Trash2 } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import type { ScreenshotEntry } from '../../api/types';
import { presets, useReducedMotionFlag } from '../../lib/motion';
import { captureDateText } from './gallery';

export interface TileActions {
  onView: (e: ScreenshotEntry) => void;
  onGroup: (e: ScreenshotEntry) => void;
  onCopy: (e: ScreenshotEntry) => void;
  onFolder: (e: ScreenshotEntry) => void;
  onDelete: (e: ScreenshotEntry) => void;
}

function HoverButton({ label, onClick, disabled, danger, children }: { label: string; onClick: () => void; disabled?: boolean; danger?: boolean; children: ReactNode }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
      className={`flex h-7 w-7 items-center justify-center rounded-lg border border-white/15 bg-black/70 text-white transition disabled:cursor-not-allowed disabled:opacity-40 ${
        danger ? 'hover:bg-rose-600' : 'hover:bg-black/90'
      }`}
    >
      {children}
    </button>
  );
}

interface TileProps extends TileActions {
  entry: ScreenshotEntry;
  deleting: boolean;
  /** Whether it enters with the list's motion (only the tiles of the first screen do). */
  enter: boolean;
  index: number;
}

// A gallery scrolls through many tiles: each is a plain element that lifts by CSS, and its row
// of buttons is built the first time the pointer or the focus reaches it. Only the tiles of the
// first screen take the list's entering motion.
export function ScreenshotTile({ entry, deleting, enter, index, ...actions }: TileProps) {
  const reduced = useReducedMotionFlag();
  const [animated] = useState(() => enter && !reduced);
  const [armed, setArmed] = useState(false);
  const arm = () => setArmed(true);
  const className = `group relative aspect-video overflow-hidden rounded-2xl border border-line bg-inset shadow-[0_10px_24px_-18px_rgba(0,0,0,0.6)] ${
    reduced ? '' : 'transition-transform duration-200 hover:-translate-y-0.5'
  }`;
  const body = (
    <>
      <button type="button" className="absolute inset-0 block h-full w-full" aria-label={`Ver ${entry.fileName}`} onClick={() => actions.onView(entry)}>
        <img
          src={entry.thumbDataUrl}
          alt={entry.fileName}
          loading="lazy"
          decoding="async"
          draggable={false}
          className="h-full w-full object-cover"
        />
      </button>
      <span className="pointer-events-none absolute left-2.5 top-2.5 max-w-[60%] truncate rounded-md border border-white/15 bg-black/70 px-2 py-0.5 text-[10px] font-semibold text-white">
        {entry.instanceName}
      </span>
      {armed && (
        <div className="absolute right-2 top-2 flex gap-1 opacity-0 transition-opacity focus-within:opacity-100 group-hover:opacity-100" data-tile-actions>
          <HoverButton label="Ver en grande" onClick={() => actions.onView(entry)}>
            <Maximize2 size={13} />
          </HoverButton>
          <HoverButton label="Añadir a grupo" onClick={() => actions.onGroup(entry)}>
            <Tag size={13} />
          </HoverButton>
          <HoverButton label="Copiar imagen" onClick={() => actions.onCopy(entry)}>
            <Copy size={13} />
          </HoverButton>
          <HoverButton label="Abrir carpeta" onClick={() => actions.onFolder(entry)}>
            <FolderOpen size={13} />
          </HoverButton>
          <HoverButton label="Eliminar captura" danger disabled={deleting} onClick={() => actions.onDelete(entry)}>
            <Trash2 size={13} />
          </HoverButton>
        </div>
      )}
      <div className="pointer-events-none absolute inset-x-0 bottom-0">
        <div aria-hidden="true" className="h-7 bg-gradient-to-t from-black/70 to-transparent" />
        <div className="bg-black/70 px-3 pb-2.5">
          <p className="truncate text-[12px] font-semibold text-white">{entry.fileName}</p>
          <p className="truncate text-[10px] text-white/80">
            {captureDateText(entry.modifiedAt)} · {entry.width}×{entry.height}
          </p>
        </div>
      </div>
    </>
  );
  if (!animated) {
    return (
      <div className={className} onPointerEnter={arm} onFocus={arm} data-shot={entry.id}>
        {body}
      </div>
    );
  }
  return (
    <motion.div
      className={className}
      onPointerEnter={arm}
      onFocus={arm}
      data-shot={entry.id}
      initial={presets.listItem.initial}
      animate={{ ...presets.listItem.animate, transition: { ...presets.listItem.animate.transition, delay: Math.min(index, 12) * 0.04 } }}
    >
      {body}
    </motion.div>
  );
}
