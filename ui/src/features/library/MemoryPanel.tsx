// The instance's own memory: a switch between the global setting and a value of its own,
// edited by a number field, a slider up to the machine's memory, and presets.
import { useState, type CSSProperties } from 'react';
import { MemoryStick } from 'lucide-react';
import { Switch } from '../../components/Switch';
import { gbLabel } from '../../lib/format';
import { MEMORY_MAX_MB, MEMORY_MIN_MB, MEMORY_PRESETS_GB, shownMemory, sliderFill, systemMaximumMb, typedMemory } from '../../lib/instanceForm';

interface MemoryPanelProps {
  ownMemory: boolean;
  memoryMb: number;
  memoryGb: number;
  /** The machine's memory in GB, or null until it is known. */
  systemGb: number | null;
  onOwnMemoryChange: (on: boolean) => void;
  onMemoryChange: (mb: number) => void;
}

export function MemoryPanel({ ownMemory, memoryMb, memoryGb, systemGb, onOwnMemoryChange, onMemoryChange }: MemoryPanelProps) {
  const maximum = systemGb === null ? 16384 : systemMaximumMb(systemGb);
  const shown = shownMemory(memoryMb, maximum);
  // The field keeps what is typed (an empty field means 1024 MB without showing it).
  const [text, setText] = useState(String(memoryMb));
  const set = (mb: number) => {
    setText(String(mb));
    onMemoryChange(mb);
  };

  return (
    <div className="rounded-2xl border border-line bg-inset/70 p-4" data-memory-panel={ownMemory ? 'own' : 'global'}>
      <div className="flex items-center gap-3">
        <span className={`flex h-9 w-9 shrink-0 items-center justify-center rounded-xl ${ownMemory ? 'quarn-accent-soft quarn-accent-text' : 'border border-line bg-tint/[0.04] text-muted'}`}>
          <MemoryStick size={17} aria-hidden="true" />
        </span>
        <div className="min-w-0 flex-1">
          <p className="text-[13px] font-semibold text-ink">Memoria RAM personalizada</p>
          <p className="mt-0.5 text-xs text-muted" data-memory-summary>
            {ownMemory ? `Asignada solo a esta instancia: ${gbLabel(shown)} (${shown} MB)` : `Usando el ajuste global de Quarn (${memoryGb} GB)`}
          </p>
        </div>
        <Switch on={ownMemory} onChange={onOwnMemoryChange} label="Memoria RAM personalizada" />
      </div>

      {ownMemory && (
        <div className="mt-4 flex flex-col gap-4 border-t border-divider pt-4">
          <div className="flex flex-wrap items-center gap-x-3 gap-y-2">
            <label htmlFor="instance-memory-mb" className="text-xs font-semibold text-soft">
              RAM máxima (-Xmx)
            </label>
            <input
              id="instance-memory-mb"
              type="number"
              min={MEMORY_MIN_MB}
              max={MEMORY_MAX_MB}
              step={256}
              value={text}
              onChange={(e) => {
                setText(e.target.value);
                onMemoryChange(typedMemory(e.target.value));
              }}
              className="sk-input h-9 !w-[110px] !py-1.5 text-right font-mono tabular-nums"
            />
            <span className="text-xs text-muted" data-memory-field-label>
              MB ({gbLabel(shown)})
            </span>
          </div>
          <input
            type="range"
            aria-label="RAM máxima"
            className="ram-slider cursor-pointer"
            min={MEMORY_MIN_MB}
            max={maximum}
            step={512}
            value={shown}
            style={{ '--fill': `${sliderFill(shown, maximum)}%` } as CSSProperties}
            onChange={(e) => set(Number(e.target.value))}
          />
          <div className="flex flex-wrap items-center gap-1.5">
            {MEMORY_PRESETS_GB.filter((gb) => gb * 1024 <= maximum).map((gb) => (
              <button
                key={gb}
                type="button"
                aria-pressed={memoryMb === gb * 1024}
                onClick={() => set(gb * 1024)}
                className={`h-7 rounded-lg px-2.5 text-[11px] font-semibold tabular-nums transition-colors ${
                  memoryMb === gb * 1024 ? 'quarn-accent-soft quarn-accent-text' : 'border border-line bg-tint/[0.04] text-muted hover:border-accent/40 hover:text-ink'
                }`}
              >
                {gb} GB
              </button>
            ))}
            <span className="ml-auto text-[11px] text-subtle">Sistema: {Math.round(maximum / 1024)} GB</span>
          </div>
        </div>
      )}
    </div>
  );
}
