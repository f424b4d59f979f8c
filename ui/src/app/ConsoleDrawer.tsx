// The game console: live output of every running game, the last crash analysis and a
// stop button per running game. It holds no state of its own.
import { useEffect, useRef } from 'react';
import { AnimatePresence, motion } from 'motion/react';
import { AlertTriangle, Copy, SquareTerminal, Trash2, X } from 'lucide-react';
import type { GameCrashPayload, GameLogPayload, Instance } from '../api/types';
import { presets, useReducedMotionFlag } from '../lib/motion';
import { useEscapeKey } from '../lib/useEscapeKey';

interface ConsoleDrawerProps {
  open: boolean;
  lines: GameLogPayload[];
  lastCrash: GameCrashPayload | null;
  instances: Instance[];
  runningIds: string[];
  onStop: (instanceId: string) => void;
  onClear: () => void;
  onClose: () => void;
  onNotify: (text: string) => void;
}

export function consoleText(lines: GameLogPayload[]): string {
  return lines.map((l) => `[${l.level}] ${l.line}`).join('\n');
}

export function lineColour(level: string): string {
  if (level === 'ERROR') return 'text-rose-400';
  if (level === 'WARN') return 'text-amber-300';
  return 'text-slate-300';
}

async function writeClipboard(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // fall through to the selection-based copy
    }
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  const ok = document.execCommand('copy');
  area.remove();
  if (!ok) throw new Error('copy refused');
}

export function ConsoleDrawer(props: ConsoleDrawerProps) {
  const { open, onClose } = props;
  const reduced = useReducedMotionFlag();

  useEscapeKey(open, onClose);

  const panel = reduced ? presets.instantaneous : presets.drawer;
  return (
    <AnimatePresence>
      {open && (
        <motion.div
          key="console-backdrop"
          className="fixed inset-x-0 bottom-0 top-12 z-30 bg-black/55 backdrop-blur-[2px]"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1, transition: { duration: reduced ? 0 : 0.18 } }}
          exit={{ opacity: 0, transition: { duration: reduced ? 0 : 0.18 } }}
          onMouseDown={(e) => {
            if (e.target === e.currentTarget) onClose();
          }}
          data-console-backdrop
        >
          <motion.aside
            aria-label="Consola de Minecraft"
            className="absolute bottom-0 right-0 top-0 flex w-[580px] max-w-[94vw] select-none flex-col border-l border-white/[0.08] bg-[#13161D]/95 shadow-[-24px_0_60px_-24px_rgba(0,0,0,0.8)] backdrop-blur-2xl"
            initial={panel.initial}
            animate={panel.animate}
            exit={panel.exit}
          >
            <ConsoleContent {...props} />
          </motion.aside>
        </motion.div>
      )}
    </AnimatePresence>
  );
}

function ConsoleContent({ lines, lastCrash, instances, runningIds, onStop, onClear, onClose, onNotify }: ConsoleDrawerProps) {
  const logRef = useRef<HTMLDivElement>(null);
  const empty = lines.length === 0;

  // Follow the newest line (also on opening, since this mounts with the drawer).
  useEffect(() => {
    const el = logRef.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [lines]);

  const copy = () => {
    writeClipboard(consoleText(lines)).then(
      () => onNotify('Logs copiados al portapapeles (tokens redactados).'),
      () => onNotify('No se pudo copiar al portapapeles.'),
    );
  };

  const nameOf = (id: string) => instances.find((i) => i.id === id)?.name ?? id.slice(0, 8);
  const iconButton =
    'flex h-8 w-8 items-center justify-center rounded-lg text-slate-400 transition-colors hover:bg-white/[0.06] hover:text-white disabled:cursor-not-allowed disabled:opacity-35 disabled:hover:bg-transparent';

  return (
    <>
      <div className="flex items-center gap-3 border-b border-white/[0.06] px-5 py-4">
        <span className="quarn-accent-soft quarn-accent-text flex h-9 w-9 shrink-0 items-center justify-center rounded-xl">
          <SquareTerminal size={17} />
        </span>
        <div className="min-w-0 flex-1">
          <h2 className="truncate text-[15px] font-semibold text-white">Consola de Minecraft</h2>
          <p className="truncate text-[11px] text-slate-400">Salida Java en tiempo real · secretos redactados automáticamente</p>
        </div>
        <button type="button" title="Copiar logs" aria-label="Copiar logs" disabled={empty} onClick={copy} className={iconButton}>
          <Copy size={15} />
        </button>
        <button type="button" title="Limpiar consola" aria-label="Limpiar consola" disabled={empty} onClick={onClear} className={iconButton}>
          <Trash2 size={15} />
        </button>
        <button type="button" aria-label="Cerrar consola" onClick={onClose} className={iconButton}>
          <X size={16} />
        </button>
      </div>

      {runningIds.length > 0 && (
        <div className="flex flex-wrap gap-2 border-b border-white/[0.06] px-5 py-3" data-running-strip>
          {runningIds.map((id) => (
            <span key={id} className="flex items-center gap-2 rounded-full border border-emerald-400/25 bg-emerald-400/10 py-1 pl-2.5 pr-1 text-xs text-emerald-100">
              <span className="relative flex h-2 w-2">
                <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-emerald-400 opacity-60" />
                <span className="relative inline-flex h-2 w-2 rounded-full bg-emerald-400" />
              </span>
              <span className="max-w-[180px] truncate font-medium" data-running-name>
                {nameOf(id)}
              </span>
              <button
                type="button"
                onClick={() => onStop(id)}
                className="rounded-full bg-rose-600 px-2 py-0.5 text-[10px] font-semibold text-white transition hover:bg-rose-500"
              >
                Detener
              </button>
            </span>
          ))}
        </div>
      )}

      {lastCrash && (
        <div className="mx-5 mt-4 flex gap-3 rounded-xl border border-rose-500/30 bg-rose-500/10 p-3.5" data-crash-card>
          <AlertTriangle size={18} className="mt-0.5 shrink-0 text-rose-400" />
          <div className="min-w-0">
            <p className="text-sm font-bold text-rose-200">{lastCrash.title}</p>
            <p className="mt-1 text-xs leading-relaxed text-rose-100/80">{lastCrash.solution}</p>
            {lastCrash.missingMod && (
              <code className="mt-2 block break-all rounded-lg bg-black/30 px-2.5 py-1.5 font-mono text-[11px] text-rose-100">
                {lastCrash.missingMod}
              </code>
            )}
          </div>
        </div>
      )}

      <div ref={logRef} className="m-4 min-h-0 flex-1 select-text overflow-y-auto rounded-xl border border-white/[0.05] bg-[#0F1218] px-4 py-3" data-console-log>
        {empty ? (
          <div className="flex h-full select-none items-center justify-center px-6 text-center text-xs text-slate-500">
            Inicia una instancia para ver la salida de Java en tiempo real.
          </div>
        ) : (
          lines.map((l, index) => (
            <div
              key={index}
              data-level={l.level}
              className={`whitespace-pre-wrap break-all font-mono text-[11px] leading-5 ${lineColour(l.level)}`}
            >
              {l.line}
            </div>
          ))
        )}
      </div>
    </>
  );
}
