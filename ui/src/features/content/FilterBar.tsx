// The filters of the content centre (type, loader, game version) and, at the right end,
// where the hit goes: a new instance for modpacks, else the instance chosen here.
import { Sparkles } from 'lucide-react';
import type { ReactNode } from 'react';
import type { Instance } from '../../api/types';
import { SelectField } from '../../components/SelectField';
import { LoaderMark } from '../../components/marks';
import { LOADERS, PROJECT_TYPES } from './contentModel';

const chip = 'flex h-7 items-center gap-1.5 rounded-lg border px-2.5 text-xs font-medium transition-colors';
const chipOff = `${chip} border-transparent text-muted hover:bg-tint/[0.06] hover:text-ink`;
const chipOn = `${chip} quarn-accent-soft quarn-accent-text`;

function Group({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex min-w-0 items-center gap-2" role="group" aria-label={label.replace(':', '')}>
      <span className="shrink-0 text-[11px] font-semibold uppercase tracking-[0.12em] text-subtle">{label}</span>
      <div className="flex flex-wrap items-center gap-1">{children}</div>
    </div>
  );
}

interface FilterBarProps {
  projectType: string;
  loader: string;
  version: string;
  versionOptions: string[];
  instances: Instance[];
  targetId: string;
  targetLocked: boolean;
  onType: (type: string) => void;
  onLoader: (loader: string) => void;
  onVersion: (version: string) => void;
  onTarget: (id: string) => void;
}

export function FilterBar(props: FilterBarProps) {
  const { projectType, loader, version, versionOptions, instances, targetId, targetLocked } = props;
  return (
    <div className="sk-card flex flex-col gap-3 px-4 py-3" data-filter-bar>
      <div className="flex flex-wrap items-center justify-between gap-x-6 gap-y-3">
        <Group label="Tipo:">
          {PROJECT_TYPES.map((t) => (
            <button
              key={t.value}
              type="button"
              aria-pressed={projectType === t.value}
              className={projectType === t.value ? chipOn : chipOff}
              onClick={() => props.onType(t.value)}
            >
              {t.label}
            </button>
          ))}
        </Group>
        {projectType === 'modpack' ? (
          <span className="quarn-accent-soft quarn-accent-text flex h-8 items-center gap-1.5 rounded-lg px-3 text-xs font-semibold" data-auto-instance>
            <Sparkles size={13} aria-hidden="true" />
            Crea instancia automática
          </span>
        ) : (
          <label className="flex min-w-0 items-center gap-2">
            <span className="shrink-0 text-[11px] font-semibold uppercase tracking-[0.12em] text-subtle">Instalar en:</span>
            <SelectField
              wrapperClassName="w-64 max-w-full"
              aria-label="Instalar en"
              value={targetId}
              disabled={targetLocked}
              onChange={(e) => props.onTarget(e.target.value)}
            >
              <option value="">Selecciona instancia</option>
              {instances.map((i) => (
                <option key={i.id} value={i.id}>
                  {`${i.name} (${i.loader} ${i.version})`}
                </option>
              ))}
            </SelectField>
          </label>
        )}
      </div>
      <div className="h-px bg-divider" />
      <div className="flex flex-wrap items-center gap-x-6 gap-y-3">
        <Group label="Cargador:">
          {['', ...LOADERS].map((l) => (
            <button
              key={l || 'all'}
              type="button"
              aria-pressed={loader === l}
              className={loader === l ? chipOn : chipOff}
              onClick={() => props.onLoader(l)}
            >
              {l && loader === l && <LoaderMark loader={l} size={13} />}
              {l || 'Todos'}
            </button>
          ))}
        </Group>
        <label className="flex items-center gap-2">
          <span className="shrink-0 text-[11px] font-semibold uppercase tracking-[0.12em] text-subtle">Versión:</span>
          <SelectField wrapperClassName="w-36" aria-label="Versión" value={version} onChange={(e) => props.onVersion(e.target.value)}>
            <option value="">Cualquiera</option>
            {versionOptions.map((v) => (
              <option key={v} value={v}>
                {v}
              </option>
            ))}
          </SelectField>
        </label>
      </div>
    </div>
  );
}
