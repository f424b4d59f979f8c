// The Java section: the runtimes found on this machine, the managed installation of
// Java 21 or 17, a manual path to a Java executable, and the global memory.
import type { CSSProperties } from 'react';
import { Coffee, Download, FolderOpen, Loader2, RefreshCw } from 'lucide-react';
import type { JavaInstallProgressPayload } from '../../api/types';
import type { Settings } from '../../lib/settings';
import { Group } from './parts';
import type { SettingsDialogState } from './useSettingsDialog';

const MIN_MEMORY = 2;

const OFFERS = [
  { major: 21, label: 'Instalar Java 21 (MC 1.20.5+)' },
  { major: 17, label: 'Instalar Java 17 (MC 1.18–1.20.4)' },
];

interface JavaSectionProps {
  settings: Settings;
  change: SettingsDialogState['change'];
  java: SettingsDialogState['java'];
  systemMemory: number;
  progress: JavaInstallProgressPayload | null;
}

export function JavaSection({ settings, change, java, systemMemory, progress }: JavaSectionProps) {
  const memory = settings.memoryGb;
  const slider = Math.min(memory, systemMemory);
  const fill = ((slider - MIN_MEMORY) / Math.max(1, systemMemory - MIN_MEMORY)) * 100;
  const report = java.report;
  return (
    <div className="flex flex-col gap-6">
      <Group
        title="Runtimes de Java detectados"
        description="Quarn selecciona automáticamente la versión correcta de Java para cada Minecraft"
        aside={
          <button type="button" className="sk-btn-secondary shrink-0" disabled={java.detecting} onClick={() => void java.detect()}>
            <RefreshCw size={14} className={java.detecting ? 'animate-spin' : ''} aria-hidden="true" />
            Detectar
          </button>
        }
      >
        {report &&
          (report.installations.length === 0 ? (
            <p className="rounded-xl border border-warn/30 bg-warn/10 px-4 py-3 text-xs text-warn" data-no-java>
              No se encontró Java instalado. Instálalo en 1 clic abajo.
            </p>
          ) : (
            <ul className="flex flex-col gap-1.5" data-java-list>
              {report.installations.map((j) => (
                <li key={j.path} className="flex items-center gap-3 rounded-xl border border-line bg-inset/50 px-3.5 py-2.5">
                  <span className="quarn-accent-soft quarn-accent-text flex h-8 w-8 shrink-0 items-center justify-center rounded-lg">
                    <Coffee size={15} aria-hidden="true" />
                  </span>
                  <span className="min-w-0 flex-1">
                    <span className="block truncate text-[13px] font-medium text-fg">{j.label}</span>
                    <span className="block truncate font-mono text-[11px] text-subtle" title={j.path}>
                      {j.path}
                    </span>
                  </span>
                </li>
              ))}
            </ul>
          ))}

        {java.installingMajor !== null && progress && (
          <div className="rounded-xl border border-line bg-inset/50 px-4 py-3" data-java-progress>
            <div className="flex items-center justify-between text-xs">
              <span className="truncate text-fg">{progress.phase}</span>
              <span className="quarn-accent-text shrink-0 font-semibold">{Math.round(progress.percent)}%</span>
            </div>
            <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-tint/[0.08]">
              <div className="quarn-accent-bg h-full rounded-full transition-[width] duration-300" style={{ width: `${Math.min(100, Math.max(0, progress.percent))}%` }} />
            </div>
          </div>
        )}

        <div className="flex flex-wrap gap-2">
          {OFFERS.map((o) => (
            <button
              key={o.major}
              type="button"
              className="sk-btn-secondary"
              disabled={java.installingMajor !== null}
              onClick={() => void java.install(o.major)}
            >
              {java.installingMajor === o.major ? (
                <Loader2 size={14} className="animate-spin" aria-hidden="true" />
              ) : (
                <Download size={14} aria-hidden="true" />
              )}
              {o.label}
            </button>
          ))}
        </div>
        {java.message && (
          <p className="text-xs text-soft" data-java-message>
            {java.message}
          </p>
        )}
      </Group>

      <Group title="Ruta manual del ejecutable Java (opcional)">
        <div className="flex gap-2">
          <input
            type="text"
            className="sk-input font-mono !text-xs"
            aria-label="Ruta manual del ejecutable Java"
            placeholder="Automático (Quarn detecta el mejor Java)"
            spellCheck={false}
            value={settings.javaPath}
            onChange={(e) => change('javaPath', e.target.value)}
          />
          <button type="button" className="sk-btn-secondary shrink-0" onClick={() => void java.choose()}>
            <FolderOpen size={14} aria-hidden="true" />
            Buscar
          </button>
        </div>
        <p className="text-xs text-muted">
          Déjalo vacío para que Quarn elija automáticamente entre Java 21, Java 17 y tus instalaciones locales.
        </p>
      </Group>

      <Group
        title="Memoria RAM máxima global (-Xmx)"
        aside={
          <span className="quarn-accent-text shrink-0 text-[13px] font-semibold" data-memory-label>
            {memory} GB ({memory * 1024} MB)
          </span>
        }
      >
        <input
          type="range"
          className="ram-slider"
          aria-label="Memoria RAM máxima global"
          min={MIN_MEMORY}
          max={systemMemory}
          step={1}
          value={slider}
          style={{ '--fill': `${fill}%` } as CSSProperties}
          onChange={(e) => change('memoryGb', Math.round(Number(e.target.value)))}
        />
        <div className="flex justify-between text-[11px] text-subtle">
          <span>2 GB</span>
          <span>Detectado en el sistema: {systemMemory} GB</span>
        </div>
      </Group>
    </div>
  );
}
