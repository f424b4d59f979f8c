// The game console: live output of every running game, the last crash analysis and a
// stop button per running game. It holds no state of its own.
import { useLayoutEffect, useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { AlertTriangle, Copy, SquareTerminal, Trash2, X } from 'lucide-react';
import type { GameCrashPayload, GameLogPayload, Instance } from '../api/types';
import { Drawer } from '../components/Drawer';
import { IconButton } from '../components/IconButton';
import { writeClipboardText } from '../lib/clipboard';
import { MAX_CONSOLE_LINES, useConsoleLines, type ConsoleLog } from './consoleLog';
import { useShell, useShellState } from '../lib/shellContext';

interface ConsoleDrawerProps {
  open: boolean;
  log: ConsoleLog;
  lastCrash: GameCrashPayload | null;
  instances: Instance[];
  onClear: () => void;
  onClose: () => void;
}

export function consoleText(lines: readonly GameLogPayload[]): string {
  return lines.map((l) => `[${l.level}] ${l.line}`).join('\n');
}

export function lineColour(level: string): string {
  if (level === 'ERROR') return 'text-error';
  if (level === 'WARN') return 'text-warn';
  return 'text-soft';
}

// Rows of the log area: 20 px a row of text, a monospace face of 11 px, about 6.6 px a character.
const ROW_HEIGHT = 20;
const CHAR_WIDTH = 6.6;

/** A first guess of a line's height in a log area `width` pixels wide, before it is measured. */
export function estimateLineHeight(text: string, width: number): number {
  const perRow = Math.max(20, Math.floor(width / CHAR_WIDTH));
  return Math.max(1, Math.ceil(text.length / perRow)) * ROW_HEIGHT;
}

export function ConsoleDrawer(props: ConsoleDrawerProps) {
  return (
    <Drawer open={props.open} label="Consola de Minecraft" width="w-[580px]" layer="z-50" onClose={props.onClose}>
      <ConsoleContent {...props} />
    </Drawer>
  );
}

function ConsoleContent({ log, lastCrash, instances, onClear, onClose }: ConsoleDrawerProps) {
  const { notify, stop } = useShell();
  const { runningIds } = useShellState();
  // read here, where the drawer is open: a closed console follows no line
  const lines = useConsoleLines(log);
  const empty = lines.length === 0;

  const copy = () => {
    writeClipboardText(consoleText(lines)).then(
      () => notify('Logs copiados al portapapeles (tokens redactados).'),
      () => notify('No se pudo copiar al portapapeles.', 'error'),
    );
  };

  const nameOf = (id: string) => instances.find((i) => i.id === id)?.name ?? id.slice(0, 8);

  return (
    <>
      <div className="flex items-center gap-3 border-b border-divider px-5 py-4">
        <span className="quarn-accent-soft quarn-accent-text flex h-9 w-9 shrink-0 items-center justify-center rounded-xl">
          <SquareTerminal size={17} />
        </span>
        <div className="min-w-0 flex-1">
          <h2 className="truncate text-[15px] font-semibold text-ink">Consola de Minecraft</h2>
          <p className="truncate text-[11px] text-muted">Salida Java en tiempo real · secretos redactados automáticamente</p>
        </div>
        <IconButton label="Copiar logs" title="Copiar logs" disabled={empty} onClick={copy}>
          <Copy size={15} />
        </IconButton>
        <IconButton label="Limpiar consola" title="Limpiar consola" disabled={empty} onClick={onClear}>
          <Trash2 size={15} />
        </IconButton>
        <IconButton label="Cerrar consola" onClick={onClose}>
          <X size={16} />
        </IconButton>
      </div>

      {runningIds.length > 0 && (
        <div className="flex flex-wrap gap-2 border-b border-divider px-5 py-3" data-running-strip>
          {runningIds.map((id) => (
            <span key={id} className="flex items-center gap-2 rounded-full border border-success/30 bg-success/10 py-1 pl-2.5 pr-1 text-xs text-fg">
              <span className="relative flex h-2 w-2">
                <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-emerald-400 opacity-60" />
                <span className="relative inline-flex h-2 w-2 rounded-full bg-emerald-400" />
              </span>
              <span className="max-w-[180px] truncate font-medium" data-running-name>
                {nameOf(id)}
              </span>
              <button
                type="button"
                onClick={() => stop(id)}
                className="rounded-full bg-rose-600 px-2 py-0.5 text-[10px] font-semibold text-white transition hover:bg-rose-700"
              >
                Detener
              </button>
            </span>
          ))}
        </div>
      )}

      {lastCrash && (
        <div className="mx-5 mt-4 flex gap-3 rounded-xl border border-error/35 bg-error/10 p-3.5" data-crash-card>
          <AlertTriangle size={18} className="mt-0.5 shrink-0 text-error" />
          <div className="min-w-0">
            <p className="text-sm font-bold text-error">{lastCrash.title}</p>
            <p className="mt-1 text-xs leading-relaxed text-fg">{lastCrash.solution}</p>
            {lastCrash.missingMod && (
              <code className="mt-2 block break-all rounded-lg bg-inset/70 px-2.5 py-1.5 font-mono text-[11px] text-fg">
                {lastCrash.missingMod}
              </code>
            )}
          </div>
        </div>
      )}

      {empty ? (
        <div className="m-4 flex min-h-0 flex-1 select-none items-center justify-center rounded-xl border border-line bg-inset px-10 py-3 text-center text-xs text-subtle" data-console-log>
          Inicia una instancia para ver la salida de Java en tiempo real.
        </div>
      ) : (
        <LogLines log={log} lines={lines} />
      )}
    </>
  );
}

// The log area: only the lines in view (and a few beside them) are in the page, each laid out
// once when it comes into view and measured then, so a flood of long lines costs what a screen
// of them does. It follows the newest line whenever lines arrive, and when it opens.
function LogLines({ log, lines }: { log: ConsoleLog; lines: readonly GameLogPayload[] }) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(500);
  const first = log.first();

  // The virtualizer's functions are used right here, never memoised by the page.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: lines.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: (i) => estimateLineHeight(lines[i].line, width),
    getItemKey: (i) => first + i,
    paddingStart: 12,
    paddingEnd: 12,
    scrollPaddingEnd: 12,
    overscan: 6,
  });

  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const observer = new ResizeObserver(() => setWidth(el.clientWidth - 32));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useLayoutEffect(() => {
    virtualizer.scrollToIndex(lines.length - 1, { align: 'end' });
    // the sizes of lines no longer held go, or a game that logs for hours would pile them up
    const sizes = virtualizer.itemSizeCache;
    if (sizes.size > 4 * MAX_CONSOLE_LINES) for (const key of sizes.keys()) if (Number(key) < first) sizes.delete(key);
  }, [lines, first, virtualizer]);

  return (
    <div ref={scrollRef} className="m-4 min-h-0 flex-1 select-text overflow-y-auto rounded-xl border border-line bg-inset px-4" data-console-log>
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => {
          const l = lines[item.index];
          return (
            <div
              key={item.key}
              data-index={item.index}
              data-level={l.level}
              ref={virtualizer.measureElement}
              className={`quarn-log-line absolute left-0 top-0 w-full font-mono text-[11px] leading-5 ${lineColour(l.level)}`}
              style={{ transform: `translateY(${item.start}px)` }}
            >
              {l.line}
            </div>
          );
        })}
      </div>
    </div>
  );
}
