// The content centre: searches Modrinth or CurseForge and installs a hit, a modpack as a
// new instance and other content into the instance chosen under "Instalar en:".
import { useCallback, useState } from 'react';
import { motion } from 'motion/react';
import { AlertTriangle, ChevronLeft, ChevronRight, RotateCcw, SearchX, X } from 'lucide-react';
import type { Instance, CatalogueHit } from '../../api/types';
import { AccentPill } from '../../components/AccentPill';
import { SearchField } from '../../components/SearchField';
import { useShell, useShellState } from '../../lib/shellContext';
import { CurseForgeMark, ModrinthMark } from '../../components/marks';
import { usePreset, useReducedMotionFlag } from '../../lib/motion';
import { useLatest } from '../../lib/useLatest';
import { CurseForgeKeyForm } from './CurseForgeKeyForm';
import { FilterBar } from './FilterBar';
import { ModNeedsLoaderDialog } from './ModNeedsLoaderDialog';
import { ModpackVersionPicker } from './ModpackVersionPicker';
import { PlaceholderCard, RESULT_GRID, ResultCard } from './ResultCard';
import { PAGE_SIZE, effectiveTarget, hasNextPage, pageNumber, previousOffset, type Source } from './contentModel';
import { useCatalogueSearch } from './useCatalogueSearch';
import { useContentInstall } from './useContentInstall';

export interface ContentCentreProps {
  inShell: boolean;
  instances: Instance[];
  javaPath: string;
  onInstanceCreatedOrUpdated: (created: boolean) => void;
}

const SOURCES: { id: Source; label: string; Mark: typeof ModrinthMark }[] = [
  { id: 'modrinth', label: 'Modrinth', Mark: ModrinthMark },
  { id: 'curseforge', label: 'CurseForge', Mark: CurseForgeMark },
];

const totalFormat = new Intl.NumberFormat('es', { useGrouping: true });

function SourceSwitch({ source, onChange }: { source: Source; onChange: (s: Source) => void }) {
  return (
    <div className="flex shrink-0 gap-1 rounded-xl border border-line bg-inset p-1" role="group" aria-label="Catálogo">
      {SOURCES.map(({ id, label, Mark }) => {
        const active = id === source;
        return (
          <button
            key={id}
            type="button"
            aria-pressed={active}
            onClick={() => onChange(id)}
            className={`relative flex h-8 items-center gap-2 rounded-lg px-3.5 text-xs font-semibold transition-colors ${
              active ? 'text-on-accent' : 'text-muted hover:text-ink'
            }`}
          >
            {active && <AccentPill layoutId="quarn-source-pill" className="rounded-lg" />}
            <span className="relative">
              <Mark size={14} />
            </span>
            <span className="relative">{label}</span>
          </button>
        );
      })}
    </div>
  );
}

export function ContentCentre({ inShell, instances, javaPath, onInstanceCreatedOrUpdated }: ContentCentreProps) {
  const { notify } = useShell();
  const { installs } = useShellState();
  const search = useCatalogueSearch(inShell, notify);
  const { filters } = search;
  const [chosenTarget, setChosenTarget] = useState('');
  const target = effectiveTarget(instances, chosenTarget);
  const content = useContentInstall({
    source: filters.source,
    target,
    installs,
    versionFilter: filters.version,
    javaPath,
    notify,
    onInstanceCreatedOrUpdated,
  });
  const list = usePreset('list');
  const reduced = useReducedMotionFlag();

  // One handler for every card, so that a card re-renders only when its own state changes.
  const latestInstall = useLatest(content.install);
  const onInstall = useCallback((hit: CatalogueHit) => latestInstall.current(hit), [latestInstall]);

  const sourceName = filters.source === 'curseforge' ? 'CurseForge' : 'Modrinth';
  const status = search.loading
    ? `Consultando ${sourceName}...`
    : `${totalFormat.format(search.total)} resultados · instalación verificada SHA-512`;
  const gridKey = `${filters.source}|${filters.query}|${filters.projectType}|${filters.loader}|${filters.version}|${filters.offset}`;
  const busy = content.busyProject !== null;

  let body;
  if (search.keyFormShown) {
    body = (
      <CurseForgeKeyForm value={search.keyField} saving={search.savingKey} onChange={search.setKeyField} onSubmit={search.saveKey} />
    );
  } else if (search.loading) {
    body = (
      <div className={RESULT_GRID} data-results="loading">
        {Array.from({ length: 6 }, (_, i) => (
          <PlaceholderCard key={i} />
        ))}
      </div>
    );
  } else if (search.error) {
    body = (
      <div className="sk-card flex flex-col items-center gap-3 px-6 py-12 text-center" data-results="error">
        <span className="flex h-11 w-11 items-center justify-center rounded-xl border border-error/35 bg-error/10 text-error">
          <AlertTriangle size={20} aria-hidden="true" />
        </span>
        <p className="max-w-xl select-text break-words text-[13px] leading-relaxed text-fg" data-search-error>
          {search.error}
        </p>
        <button type="button" className="sk-btn-secondary" onClick={search.retry}>
          <RotateCcw size={14} aria-hidden="true" />
          Reintentar
        </button>
      </div>
    );
  } else if (search.hits.length > 0) {
    const nextEnabled = hasNextPage(filters.offset, search.total);
    body = (
      <>
        <motion.div key={gridKey} className={RESULT_GRID} data-results="hits" variants={{ hidden: list.initial, shown: list.animate }}
          initial={reduced ? false : 'hidden'}
          animate="shown"
        >
          {search.hits.map((hit) => (
            <ResultCard
              key={`${filters.source}:${hit.project_id}`}
              hit={hit}
              source={filters.source}
              busy={content.busyProject === hit.project_id}
              disabled={busy || (!target && hit.project_type !== 'modpack' && hit.project_type !== 'mod')}
              onInstall={onInstall}
            />
          ))}
        </motion.div>
        <nav className="mt-5 flex items-center justify-center gap-3" aria-label="Páginas" data-paging>
          <button
            type="button"
            className="sk-btn-secondary"
            disabled={filters.offset === 0}
            onClick={() => search.change({ offset: previousOffset(filters.offset) })}
          >
            <ChevronLeft size={14} aria-hidden="true" />
            Anterior
          </button>
          <span className="min-w-[88px] text-center text-xs font-semibold text-soft" data-page>
            Página {pageNumber(filters.offset)}
          </span>
          <button type="button" className="sk-btn-secondary" disabled={!nextEnabled} onClick={() => search.change({ offset: filters.offset + PAGE_SIZE })}>
            Siguiente
            <ChevronRight size={14} aria-hidden="true" />
          </button>
        </nav>
      </>
    );
  } else {
    body = (
      <div className="sk-card flex flex-col items-center gap-2 px-6 py-14 text-center" data-results="empty">
        <SearchX size={26} className="mb-1 text-subtle" aria-hidden="true" />
        <p className="text-sm font-semibold text-ink">Sin resultados</p>
        <p className="text-xs text-muted">Prueba otro término de búsqueda o cambia los filtros superiores.</p>
      </div>
    );
  }

  return (
    <section className="sk-workspace h-full overflow-y-auto" data-view="content">
      <div className="mx-auto flex w-full max-w-[1220px] flex-col gap-4">
        <header className="flex flex-wrap items-end justify-between gap-4">
          <div className="min-w-0">
            <p className="quarn-accent-text text-[11px] font-semibold uppercase tracking-[0.18em]">Catálogo verificado</p>
            <h1 className="mt-1 text-[26px] font-bold text-ink">Centro de contenido</h1>
            <p className="mt-1 text-xs text-muted" data-search-status>
              {status}
            </p>
          </div>
          <SourceSwitch source={filters.source} onChange={(s) => s !== filters.source && search.change({ source: s })} />
        </header>

        {!search.keyFormShown && (
          <>
            <SearchField
              wrapperClassName="block"
              iconSize={16}
              type="search"
              className="sk-input !py-2.5 !pl-10 !pr-24"
              aria-label="Buscar"
              placeholder={`Buscar en ${sourceName}...`}
              value={filters.query}
              onChange={(e) => search.change({ query: e.target.value })}
            >
              {filters.query && (
                <button
                  type="button"
                  className="absolute right-2 top-1/2 flex h-7 -translate-y-1/2 items-center gap-1 rounded-lg px-2.5 text-xs font-medium text-muted transition-colors hover:bg-tint/[0.07] hover:text-ink"
                  onClick={() => search.change({ query: '' })}
                >
                  <X size={13} aria-hidden="true" />
                  Limpiar
                </button>
              )}
            </SearchField>
            <FilterBar
              projectType={filters.projectType}
              loader={filters.loader}
              version={filters.version}
              versionOptions={search.versionOptions}
              instances={instances}
              targetId={target?.id ?? ''}
              targetLocked={busy}
              onType={(projectType) => search.change({ projectType })}
              onLoader={(loader) => search.change({ loader })}
              onVersion={(version) => search.change({ version })}
              onTarget={setChosenTarget}
            />
          </>
        )}

        {body}
      </div>

      <ModpackVersionPicker
        record={content.picker}
        installing={content.installing}
        onInstall={content.installModpack}
        onClose={content.closePicker}
      />
      <ModNeedsLoaderDialog
        record={content.loaderDialog}
        installing={content.installing}
        onUpgrade={content.upgradeLoader}
        onCreate={content.createCompatible}
        onClose={content.closeLoaderDialog}
      />
    </section>
  );
}
