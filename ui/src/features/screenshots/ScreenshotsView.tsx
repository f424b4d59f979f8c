// The screenshots view (tab "screenshots"): every instance's screenshots, searched, sorted,
// filtered by instance and grouped by date, by instance or by the user's own groups, with a
// large viewer and the actions on each picture.
import { useMemo, useRef, useState } from 'react';
import { FolderOpen, ImageOff, Plus, RefreshCw, X } from 'lucide-react';
import { api, errorText } from '../../api/client';
import type { Instance, ScreenshotEntry } from '../../api/types';
import { SearchField } from '../../components/SearchField';
import { SelectField } from '../../components/SelectField';
import { ShellPortal } from '../../components/ShellPortal';
import { useShell } from '../../lib/shellContext';
import { isDesktopShell, saveFileDialog } from '../../shell';
import { copyImage, dataUrlToBlob, fitsClipboard } from './clipboard';
import { sections as toSections, visibleList, type Grouping, type Section, type SortKey } from './gallery';
import { AddToGroupDialog, NewGroupDialog } from './GroupDialogs';
import { ScreenshotGrid } from './ScreenshotGrid';
import { ScreenshotViewer } from './ScreenshotViewer';
import { useFullPicture } from './useFullPicture';
import { useScreenshotGroups } from './useScreenshotGroups';
import { useScreenshots } from './useScreenshots';

interface ScreenshotsViewProps {
  instances: Instance[];
}

const COPY_FAILED = 'No se pudo copiar la imagen al portapapeles.';

// The view's selectors are a little larger than the filter bars' and fit their text.
const screenshotSelect = (label: string) => ({
  'aria-label': label,
  title: label,
  fit: '!w-auto !py-2 !pl-3.5 !pr-9 !text-[12px] font-medium',
  chevronClassName: 'right-3 text-muted',
});

export function ScreenshotsView({ instances }: ScreenshotsViewProps) {
  const { notify } = useShell();
  const inShell = isDesktopShell();
  const shots = useScreenshots(inShell);
  const groups = useScreenshotGroups();
  const scrollRef = useRef<HTMLElement>(null);
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState<SortKey>('newest');
  const [grouping, setGrouping] = useState<Grouping>('date');
  const [instanceFilter, setInstanceFilter] = useState('all');
  const [newGroupOpen, setNewGroupOpen] = useState(false);
  const [groupTarget, setGroupTarget] = useState<ScreenshotEntry | null>(null);
  const [viewerEntry, setViewerEntry] = useState<ScreenshotEntry | null>(null);

  const visible = useMemo(() => visibleList(shots.screenshots, search, sort, instanceFilter), [shots.screenshots, search, sort, instanceFilter]);
  const sectionList = useMemo(() => toSections(visible, grouping, groups.groups), [visible, grouping, groups.groups]);
  const position = viewerEntry ? visible.findIndex((e) => e.id === viewerEntry.id) : -1;
  const previous = position > 0 ? visible[position - 1] : null;
  const next = position >= 0 && position < visible.length - 1 ? visible[position + 1] : null;
  const full = useFullPicture(viewerEntry, [previous, next], inShell);
  const filterName = instances.find((i) => i.id === instanceFilter)?.name;

  const copy = (entry: ScreenshotEntry) => {
    // too many pixels by the listing's count: refused before its bytes are fetched
    if (!fitsClipboard(entry.width, entry.height)) return notify(COPY_FAILED);
    const held = viewerEntry?.id === entry.id ? full.bytesOf(entry.id) : null;
    const source = held ? Promise.resolve(held) : api.screenshots.getFull(entry.instanceId, entry.fileName).then(dataUrlToBlob);
    source.then(copyImage).then(
      () => notify('Captura copiada al portapapeles.'),
      () => notify(COPY_FAILED),
    );
  };
  const remove = (entry: ScreenshotEntry) =>
    shots.remove(entry, (gone) => {
      groups.forget(gone.id);
      setViewerEntry((shown) => (shown?.id === gone.id ? null : shown));
    });
  const saveAs = (entry: ScreenshotEntry) => {
    if (!inShell) return;
    saveFileDialog({ title: 'Guardar captura como', defaultPath: entry.fileName, filters: [{ name: 'Imagen PNG', extensions: ['png', 'jpg', 'webp'] }] })
      .then(async (path) => {
        if (!path) return;
        await api.screenshots.exportFile(entry.instanceId, entry.fileName, path);
        notify(`Captura guardada en «${path}».`);
      })
      .catch((e) => notify(errorText(e)));
  };
  const openFolderQuietly = (instanceId: string) => {
    api.screenshots.openFolder(instanceId).catch(() => {});
  };
  const createGroup = (name: string) => {
    groups.create(name, groupTarget?.id ?? null);
    setNewGroupOpen(false);
    setGroupTarget(null);
    setGrouping('custom');
    notify(`Grupo «${name}» creado.`);
  };
  const deleteGroup = (section: Section) => {
    if (!section.groupId) return;
    groups.removeGroup(section.groupId);
    notify(`Grupo «${section.title}» eliminado (las capturas siguen en disco).`);
  };

  let body;
  if (shots.loading) {
    body = (
      <div className="grid gap-4 md:grid-cols-2 xl:grid-cols-3" aria-hidden="true" data-loading>
        {Array.from({ length: 6 }, (_, i) => (
          <div key={i} className="aspect-video animate-pulse rounded-2xl border border-line bg-tint/[0.06]" />
        ))}
      </div>
    );
  } else if (visible.length > 0) {
    body = (
      <ScreenshotGrid
        sections={sectionList}
        scrollRef={scrollRef}
        deleting={shots.deleting}
        onDeleteGroup={deleteGroup}
        onView={setViewerEntry}
        onGroup={setGroupTarget}
        onCopy={copy}
        onFolder={(e) => openFolderQuietly(e.instanceId)}
        onDelete={remove}
      />
    );
  } else {
    const none = shots.screenshots.length === 0;
    body = (
      <div className="sk-card flex flex-col items-center gap-3 px-6 py-14 text-center" data-empty>
        <span className="quarn-accent-soft quarn-accent-text flex h-12 w-12 items-center justify-center rounded-2xl">
          <ImageOff size={22} />
        </span>
        <p className="text-[15px] font-semibold text-ink">{none ? 'Aún no tienes capturas de pantalla' : 'Sin capturas que coincidan'}</p>
        <p className="max-w-md text-[12px] leading-relaxed text-muted">
          {none
            ? 'Cuando presiones F2 dentro de Minecraft, tus capturas aparecerán automáticamente aquí organizadas por fecha e instancia.'
            : 'Prueba otro término de búsqueda o cambia el filtro de instancia.'}
        </p>
        {none && instances.length > 0 && (
          <button type="button" className="sk-btn-secondary mt-2" onClick={() => openFolderQuietly(instances[0].id)}>
            <FolderOpen size={14} />
            Abrir carpeta de capturas de «{instances[0].name}»
          </button>
        )}
      </div>
    );
  }

  return (
    <section ref={scrollRef} className="sk-workspace relative h-full select-none overflow-y-auto" data-view="screenshots">
      <div className="mx-auto flex max-w-[1180px] flex-col">
        <header className="mb-5 flex flex-wrap items-end justify-between gap-4">
          <div className="min-w-0">
            <div className="flex items-center gap-2.5">
              <h1 className="text-[26px] font-bold text-ink">Capturas de pantalla</h1>
              {/* on a surface of its own: the page behind the heading carries the accent's glow */}
              <span className="rounded-full bg-surface">
                <span className="quarn-accent-soft quarn-accent-text block rounded-full px-2.5 py-0.5 text-[12px] font-semibold" data-count>
                  {shots.screenshots.length}
                </span>
              </span>
            </div>
            <p className="mt-1 text-[13px] text-muted">Todas las capturas tomadas con F2 en tus instancias de Minecraft</p>
          </div>
          <div className="flex gap-2">
            <button type="button" className="sk-btn-secondary" disabled={shots.loading} onClick={shots.reload}>
              <RefreshCw size={14} className={shots.loading ? 'animate-spin' : ''} />
              Actualizar
            </button>
            <button
              type="button"
              className="sk-btn-primary"
              onClick={() => {
                setGroupTarget(null);
                setNewGroupOpen(true);
              }}
            >
              <Plus size={14} />
              Nuevo grupo
            </button>
          </div>
        </header>

        <SearchField
          wrapperClassName="block mb-3"
          iconClassName="left-3.5 text-muted"
          className="sk-input !pl-10 !pr-24"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          placeholder="Buscar capturas por nombre, instancia o fecha..."
          aria-label="Buscar capturas"
        >
          {search && (
            <button
              type="button"
              onClick={() => setSearch('')}
              className="absolute right-2 top-1/2 flex -translate-y-1/2 items-center gap-1 rounded-lg px-2 py-1 text-[11px] font-semibold text-muted transition hover:bg-tint/[0.07] hover:text-ink"
            >
              <X size={12} />
              Limpiar
            </button>
          )}
        </SearchField>

        <div className="mb-6 flex flex-wrap items-center gap-2">
          <SelectField {...screenshotSelect('Ordenar capturas')} value={sort} onChange={(e) => setSort(e.target.value as SortKey)}>
            <option value="newest">Más recientes</option>
            <option value="oldest">Más antiguas</option>
            <option value="name">Nombre (A-Z)</option>
          </SelectField>
          <SelectField {...screenshotSelect('Agrupar capturas')} value={grouping} onChange={(e) => setGrouping(e.target.value as Grouping)}>
            <option value="date">Por fecha</option>
            <option value="instance">Por instancia</option>
            <option value="custom">Por grupos ({groups.groups.length})</option>
          </SelectField>
          {instances.length > 0 && (
            <SelectField {...screenshotSelect('Filtrar por instancia')} value={instanceFilter} onChange={(e) => setInstanceFilter(e.target.value)}>
              <option value="all">Todas las instancias</option>
              {instances.map((i) => (
                <option key={i.id} value={i.id}>
                  {i.name}
                </option>
              ))}
            </SelectField>
          )}
          {filterName !== undefined && (
            <button type="button" className="sk-btn-secondary ml-auto" onClick={() => openFolderQuietly(instanceFilter)}>
              <FolderOpen size={14} />
              Abrir carpeta de capturas
            </button>
          )}
        </div>

        {body}
      </div>

      <ShellPortal>
        <>
          <ScreenshotViewer
            entry={viewerEntry}
            picture={full.full}
            loading={full.loading}
            held={full.heldCount}
            previous={previous}
            next={next}
            deleting={viewerEntry !== null && shots.deleting === viewerEntry.id}
            onShow={setViewerEntry}
            onClose={() => setViewerEntry(null)}
            onCopy={() => viewerEntry && copy(viewerEntry)}
            onSaveAs={() => viewerEntry && saveAs(viewerEntry)}
            onOpen={() => viewerEntry && api.screenshots.openFile(viewerEntry.instanceId, viewerEntry.fileName).catch((e) => notify(errorText(e)))}
            onFolder={() => viewerEntry && api.screenshots.openFolder(viewerEntry.instanceId).catch((e) => notify(errorText(e)))}
            onDelete={() => viewerEntry && remove(viewerEntry)}
          />
          <AddToGroupDialog
            target={groupTarget}
            hidden={newGroupOpen}
            groups={groups.groups}
            onToggle={groups.toggle}
            onNewGroup={() => setNewGroupOpen(true)}
            onDone={() => setGroupTarget(null)}
          />
          <NewGroupDialog open={newGroupOpen} onCancel={() => setNewGroupOpen(false)} onCreate={createGroup} />
        </>
      </ShellPortal>
    </section>
  );
}
