// The large view of one picture over the whole view: the full picture (the thumbnail until it
// has arrived), its details, the way to the previous and next picture of the visible list, and
// the actions on it. Escape closes it; the arrow keys move through the visible list.
import { useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { motion } from 'motion/react';
import { ChevronLeft, ChevronRight, Copy, ExternalLink, FolderOpen, Loader2, Save, Trash2, X } from 'lucide-react';
import type { ScreenshotEntry } from '../../api/types';
import { Backdrop } from '../../components/Backdrop';
import { IconButton } from '../../components/IconButton';
import { presets, useReducedMotionFlag } from '../../lib/motion';
import { useFocusTrap } from '../../lib/useFocusTrap';
import { useLatest } from '../../lib/useLatest';
import { useLeaving } from '../../lib/useLeaving';
import { captureDateText, sizeText } from './gallery';

interface ViewerProps {
  entry: ScreenshotEntry | null;
  picture: string | null;
  loading: boolean;
  /** How many full pictures the view holds for the viewer (shown on the layer for measurements). */
  held: number;
  previous: ScreenshotEntry | null;
  next: ScreenshotEntry | null;
  deleting: boolean;
  onShow: (entry: ScreenshotEntry) => void;
  onClose: () => void;
  onCopy: () => void;
  onSaveAs: () => void;
  onOpen: () => void;
  onFolder: () => void;
  onDelete: () => void;
}

export function ScreenshotViewer(props: ViewerProps) {
  const reduced = useReducedMotionFlag();
  const { shown, leaving } = useLeaving(props.entry !== null, reduced ? 0 : 0.16);
  // While it fades out the layer keeps showing the picture it was closed on.
  const [lastEntry, setLastEntry] = useState(props.entry);
  if (props.entry && props.entry !== lastEntry) setLastEntry(props.entry);
  const entry = props.entry ?? lastEntry;
  return shown && entry ? <ViewerLayer {...props} entry={entry} leaving={leaving} /> : null;
}

// The picture's box, from the size the entry gives for the full picture: as large as it fits (the
// panel's width, 68 % of the window's height), never larger than the picture itself. The box does
// not follow the picture shown in it: the thumbnail shown while the full picture loads is smaller,
// and the panel, centred in the window, would shrink around it and move its header and buttons.
function pictureBox({ width, height }: ScreenshotEntry): CSSProperties {
  if (!(width > 0 && height > 0)) return { maxHeight: '68vh' };
  return { aspectRatio: `${width} / ${height}`, width: `min(100%, ${width}px, calc(68vh * ${width} / ${height}))` };
}

function ViewerLayer(props: ViewerProps & { entry: ScreenshotEntry; leaving: boolean }) {
  const { entry, picture, loading, previous, next, leaving } = props;
  const reduced = useReducedMotionFlag();
  const panelRef = useRef<HTMLDivElement>(null);
  const latest = useLatest(props);
  useFocusTrap(panelRef, !leaving);

  useLayoutEffect(() => {
    if (leaving) return;
    const onKey = (e: KeyboardEvent) => {
      const p = latest.current;
      if (e.key === 'Escape') {
        e.preventDefault();
        p.onClose();
      } else if (e.key === 'ArrowRight' && p.next) {
        e.preventDefault();
        p.onShow(p.next);
      } else if (e.key === 'ArrowLeft' && p.previous) {
        e.preventDefault();
        p.onShow(p.previous);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [latest, leaving]);

  const panel = reduced ? presets.instantaneous : presets.dialog;
  const side = 'absolute top-1/2 flex h-11 w-11 -translate-y-1/2 items-center justify-center rounded-full border border-white/15 bg-black/60 text-white backdrop-blur transition hover:bg-black/80';
  return (
    <Backdrop
      leaving={leaving}
      className="bg-black/85"
      label={entry.fileName}
      onPress={props.onClose}
      data-viewer-layer
      data-held-pictures={String(props.held)}
    >
      <motion.div
        ref={panelRef}
        tabIndex={-1}
        className="flex max-h-[92%] w-full max-w-[1024px] flex-col overflow-hidden rounded-2xl border border-line bg-surface text-fg shadow-[0_28px_80px_-20px_rgba(0,0,0,0.85)] outline-none"
        initial={panel.initial}
        animate={leaving ? panel.exit : panel.animate}
      >
        <div className="flex items-start gap-3 border-b border-divider px-5 py-3.5">
          <div className="min-w-0 flex-1">
            <h2 className="truncate text-[15px] font-semibold text-ink">{entry.fileName}</h2>
            <p className="mt-0.5 truncate text-[12px] text-muted" data-viewer-details>
              {entry.instanceName} · {captureDateText(entry.modifiedAt)} · {entry.width}×{entry.height} · {sizeText(entry.sizeBytes)}
            </p>
          </div>
          <IconButton label="Cerrar vista ampliada" title="Cerrar vista ampliada" onClick={props.onClose} className="-mr-1 h-8 w-8">
            <X size={16} />
          </IconButton>
        </div>

        <div className="relative flex min-h-0 flex-1 items-center justify-center bg-black/90 px-16 py-4">
          <img
            src={picture ?? entry.thumbDataUrl}
            alt={entry.fileName}
            draggable={false}
            style={pictureBox(entry)}
            className="max-w-full rounded-lg object-contain"
            data-viewer-picture={picture ? 'full' : 'thumb'}
          />
          {loading && (
            <span className="absolute left-1/2 top-6 flex -translate-x-1/2 items-center gap-2 rounded-full border border-white/15 bg-black/70 px-3 py-1.5 text-[11px] font-semibold text-white backdrop-blur">
              <Loader2 size={13} className="animate-spin" />
              Cargando resolución original...
            </span>
          )}
          {previous && (
            <button type="button" aria-label="Captura anterior" title="Captura anterior" onClick={() => props.onShow(previous)} className={`${side} left-3`}>
              <ChevronLeft size={20} />
            </button>
          )}
          {next && (
            <button type="button" aria-label="Siguiente captura" title="Siguiente captura" onClick={() => props.onShow(next)} className={`${side} right-3`}>
              <ChevronRight size={20} />
            </button>
          )}
        </div>

        <div className="flex flex-wrap items-center gap-2 border-t border-divider px-5 py-3">
          <button type="button" className="sk-btn-primary" onClick={props.onCopy}>
            <Copy size={14} />
            Copiar imagen
          </button>
          <button type="button" className="sk-btn-secondary" onClick={props.onSaveAs}>
            <Save size={14} />
            Guardar como...
          </button>
          <button type="button" className="sk-btn-secondary" onClick={props.onOpen}>
            <ExternalLink size={14} />
            Abrir
          </button>
          <button type="button" className="sk-btn-secondary" onClick={props.onFolder}>
            <FolderOpen size={14} />
            Carpeta
          </button>
          <button
            type="button"
            disabled={props.deleting}
            onClick={props.onDelete}
            className="ml-auto inline-flex items-center gap-2 rounded-xl bg-rose-600 px-3.5 py-2 text-[12px] font-semibold text-white transition hover:bg-rose-700 disabled:cursor-not-allowed disabled:opacity-45"
          >
            <Trash2 size={14} />
            Eliminar
          </button>
        </div>
      </motion.div>
    </Backdrop>
  );
}
