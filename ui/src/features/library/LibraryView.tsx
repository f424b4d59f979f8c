// The tab "Biblioteca": every instance as a card or a row, with search, sort and layout,
// the per-instance actions, the icon picker, the instance settings and the import of a
// local modpack. The instance data belong to the app shell; this view keeps only its own.
import { useMemo, useState } from 'react';
import { Download, LayoutGrid, List, Loader2, Plus } from 'lucide-react';
import { api, errorText } from '../../api/client';
import type { Instance } from '../../api/types';
import { SearchField } from '../../components/SearchField';
import { SelectField } from '../../components/SelectField';
import { ShellPortal } from '../../components/ShellPortal';
import { useShell, useShellState } from '../../lib/shellContext';
import { OUTSIDE_SHELL_MESSAGE } from '../../shell';
import { InstanceSettingsDialog } from './InstanceSettingsDialog';
import { IconPickerDialog } from './IconPickerDialog';
import { InstanceCard, type InstanceActions } from './InstanceCard';
import { InstanceList } from './InstanceList';
import { LibraryEmpty } from './LibraryEmpty';
import { SORTS, visibleInstances, type LibraryLayout, type SortKey } from './libraryModel';

export interface LibraryViewProps {
  inShell: boolean;
  /** False until the first instance list answered: no empty state until then. */
  loaded: boolean;
  instances: Instance[];
  memoryGb: number;
  importing: boolean;
  onImport: () => void;
  onDelete: (instance: Instance) => void;
  onUpdated: (instance: Instance) => void;
}

export function LibraryView(props: LibraryViewProps) {
  const { instances, memoryGb } = props;
  const { notify, launch, stop, install, openNewInstance } = useShell();
  const { installs, runningIds } = useShellState();
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState<SortKey>('lastPlayed');
  const [layout, setLayout] = useState<LibraryLayout>('grid');
  // By id, so that the dialogs always show the shell's latest record.
  const [iconFor, setIconFor] = useState<string | null>(null);
  const [settingsFor, setSettingsFor] = useState<string | null>(null);

  const shown = useMemo(() => visibleInstances(instances, search, sort), [instances, search, sort]);
  const byId = (id: string | null) => (id === null ? null : (instances.find((i) => i.id === id) ?? null));

  const actions: InstanceActions = {
    onPlay: (i) => launch(i.id, i.name),
    onStop: stop,
    onInstall: install,
    onOpenFolder: (id) => api.instances.openFolder(id).catch((e) => notify(errorText(e), 'error')),
    onDelete: props.onDelete,
    onPickIcon: (i) => setIconFor(i.id),
    onSettings: (i) => setSettingsFor(i.id),
  };

  return (
    <section className="sk-workspace flex h-full flex-col" data-view="library">
      <div className="quarn-view-column shrink-0">
        <header className="flex flex-wrap items-end justify-between gap-x-6 gap-y-4">
          <div className="min-w-0">
            <p className="quarn-accent-text text-[11px] font-semibold uppercase tracking-[0.18em]">Tus mundos configurados</p>
            <h1 className="mt-1 text-[26px] font-bold leading-tight text-ink">Biblioteca</h1>
            <p className="mt-1 text-[13px] text-muted">Carpetas aisladas por instancia con memoria RAM y cargador independientes</p>
          </div>
          <div className="flex shrink-0 items-center gap-2">
            <button type="button" className="sk-btn-secondary h-9" disabled={props.importing} onClick={props.onImport}>
              {props.importing ? <Loader2 size={15} className="animate-spin" /> : <Download size={15} />}
              {props.importing ? 'Importando...' : 'Importar .mrpack'}
            </button>
            <button type="button" className="sk-btn-primary h-9" onClick={openNewInstance}>
              <Plus size={15} />
              Nueva instancia
            </button>
          </div>
        </header>

        {!props.inShell && (
          <p className="mt-4 rounded-xl border border-warn/30 bg-warn/10 px-3.5 py-2.5 text-xs text-warn">{OUTSIDE_SHELL_MESSAGE}</p>
        )}

        <div className="mt-5 flex items-center gap-2.5" role="toolbar" aria-label="Biblioteca">
          <SearchField
            wrapperClassName="min-w-0 flex-1"
            type="search"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            placeholder="Buscar instancias por nombre, versión o cargador..."
            aria-label="Buscar instancias"
            className="sk-input h-10 !pl-10"
          />
          <SelectField
            wrapperClassName="shrink-0"
            fit="h-10 !w-[190px] !pr-9"
            // the square line ends this view's chevron has always had
            chevronClassName="right-3 text-subtle [stroke-linecap:butt] [stroke-linejoin:miter]"
            value={sort}
            onChange={(e) => setSort(e.target.value as SortKey)}
            aria-label="Ordenar instancias"
            title="Ordenar instancias"
          >
            {SORTS.map((s) => (
              <option key={s.key} value={s.key}>
                {s.label}
              </option>
            ))}
          </SelectField>
          <div className="flex h-10 shrink-0 items-center gap-0.5 rounded-xl border border-line bg-inset p-1">
            {(
              [
                ['grid', 'Vista en cuadrícula', LayoutGrid],
                ['list', 'Vista en lista', List],
              ] as const
            ).map(([key, label, Icon]) => (
              <button
                key={key}
                type="button"
                title={label}
                aria-label={label}
                aria-pressed={layout === key}
                onClick={() => setLayout(key)}
                className={`flex h-8 w-8 items-center justify-center rounded-lg transition-colors ${
                  layout === key ? 'quarn-accent-soft quarn-accent-text' : 'border border-transparent text-muted hover:bg-tint/[0.06] hover:text-ink'
                }`}
              >
                <Icon size={15} />
              </button>
            ))}
          </div>
        </div>
      </div>

      {!props.loaded ? (
        <div className="flex-1" />
      ) : shown.length === 0 ? (
        <LibraryEmpty anyInstance={instances.length > 0} onNewInstance={openNewInstance} />
      ) : (
        <InstanceList
          items={shown}
          layout={layout}
          rebuildKey={`${search}\u0000${sort}\u0000${layout}`}
          renderItem={(i) => (
            <InstanceCard
              instance={i}
              progress={installs[i.id]}
              running={runningIds.includes(i.id)}
              memoryGb={memoryGb}
              layout={layout}
              {...actions}
            />
          )}
        />
      )}

      <ShellPortal>
        <IconPickerDialog instance={byId(iconFor)} onUpdated={props.onUpdated} onClose={() => setIconFor(null)} />
        <InstanceSettingsDialog instance={byId(settingsFor)} memoryGb={memoryGb} onSaved={props.onUpdated} onClose={() => setSettingsFor(null)} />
      </ShellPortal>
    </section>
  );
}
