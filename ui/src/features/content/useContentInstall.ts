// Installing from the content centre: the decision a card's install button takes, the
// two dialogs that finish an install needing a choice, and the one operation at a time
// that the busy project and the installing flag guard across the view and its dialogs.
import { useCallback, useState } from 'react';
import { catalogueOf } from '../../api/catalogue';
import { errorText } from '../../api/client';
import type { ContentVersionEntry, Instance, InstallProgressPayload, CatalogueHit, ProjectCompatibility } from '../../api/types';
import type { Notify } from '../../lib/notify';
import { useLatest } from '../../lib/useLatest';
import { isDesktopShell } from '../../shell';
import { installRoute, isVanilla, offeredSetup, type Source } from './contentModel';

export interface PickerRecord {
  source: Source;
  hit: CatalogueHit;
  versions: ContentVersionEntry[];
  selectedVersionId: string;
  mcFilter: string;
}

export interface LoaderDialogRecord {
  source: Source;
  hit: CatalogueHit;
  compat: ProjectCompatibility;
  selectedLoader: string;
  selectedVersion: string;
  targetVanillaInstance: Instance | null;
}

export interface InstallContext {
  source: Source;
  target: Instance | null;
  installs: Record<string, InstallProgressPayload>;
  versionFilter: string;
  javaPath: string;
  notify: Notify;
  onInstanceCreatedOrUpdated: (created: boolean) => void;
}

export function useContentInstall(context: InstallContext) {
  // The handlers run after awaits: they read the view's values of that moment.
  const ctx = useLatest(context);
  const [busyProject, setBusyProject] = useState<string | null>(null);
  const [installing, setInstalling] = useState(false);
  const [picker, setPicker] = useState<PickerRecord | null>(null);
  const [loaderDialog, setLoaderDialog] = useState<LoaderDialogRecord | null>(null);

  /** Runs one operation of the view with the hit as its busy project. */
  const withBusy = useCallback(async (hit: CatalogueHit, work: () => Promise<void>) => {
    setBusyProject(hit.project_id);
    try {
      await work();
    } finally {
      setBusyProject(null);
    }
  }, []);

  const openPicker = async (hit: CatalogueHit) => {
    const { source, versionFilter, notify } = ctx.current;
    try {
      const versions = await catalogueOf(source).versions(hit.project_id);
      if (versions.length === 0) {
        notify(`No se encontraron versiones descargables para «${hit.title}».`, 'error');
        return;
      }
      setPicker({ source, hit, versions, selectedVersionId: versions[0].id, mcFilter: versionFilter });
    } catch (e) {
      notify(`Error obteniendo versiones de «${hit.title}»: ${errorText(e)}`, 'error');
    }
  };

  const openLoaderDialog = async (hit: CatalogueHit) => {
    const { source, target, notify } = ctx.current;
    try {
      const compat = await catalogueOf(source).inspect(hit.project_id);
      const { loader, version } = offeredSetup(compat, target);
      setLoaderDialog({
        source,
        hit,
        compat,
        selectedLoader: loader,
        selectedVersion: version,
        targetVanillaInstance: target && isVanilla(target) ? target : null,
      });
    } catch (e) {
      notify(`No se pudo inspeccionar ${hit.title}: ${errorText(e)}`, 'error');
    }
  };

  const installContent = async (hit: CatalogueHit, target: Instance) => {
    const { source, notify } = ctx.current;
    const request = { projectId: hit.project_id, instanceId: target.id, version: target.version, loader: target.loader };
    try {
      const answer = await catalogueOf(source).install(request);
      notify(`${hit.title}: ${answer.message}`);
    } catch (e) {
      notify(`No se pudo instalar ${hit.title}: ${errorText(e)}`, 'error');
    }
  };

  const install = (hit: CatalogueHit) => {
    if (!isDesktopShell() || busyProject !== null) return;
    const { target, installs, notify } = ctx.current;
    const route = installRoute(hit.project_type, target, target ? installs[target.id] : undefined);
    switch (route.kind) {
      case 'refuse':
        notify(route.message, 'error');
        return;
      case 'versions':
        void withBusy(hit, () => openPicker(hit));
        return;
      case 'inspect':
        void withBusy(hit, () => openLoaderDialog(hit));
        return;
      case 'content':
        void withBusy(hit, () => installContent(hit, route.target));
    }
  };

  /** Starts one install of a dialog: the dialog is already closed, progress follows by notifications. */
  const runDialogInstall = (hit: CatalogueHit, startText: string, work: () => Promise<void>) => {
    setInstalling(true);
    setBusyProject(hit.project_id);
    ctx.current.notify(startText);
    void work().finally(() => {
      setInstalling(false);
      setBusyProject(null);
    });
  };

  const installModpack = (record: PickerRecord, versionId: string) => {
    if (installing) return;
    setPicker(null);
    const { hit, source } = record;
    const { javaPath } = ctx.current;
    runDialogInstall(hit, `Instalando «${hit.title}» y creando su instancia con icono oficial...`, async () => {
      try {
        const answer = await catalogueOf(source).installModpack({ projectId: hit.project_id, versionId, javaPath });
        ctx.current.onInstanceCreatedOrUpdated(true);
        ctx.current.notify(answer.message);
      } catch (e) {
        ctx.current.notify(`Error instalando modpack «${hit.title}»: ${errorText(e)}`, 'error');
      }
    });
  };

  const upgradeLoader = (record: LoaderDialogRecord, loader: string) => {
    const instance = record.targetVanillaInstance;
    if (!instance || installing) return;
    setLoaderDialog(null);
    const { hit, source } = record;
    const { javaPath } = ctx.current;
    runDialogInstall(hit, `Instalando ${loader} en «${instance.name}» y descargando ${hit.title}...`, async () => {
      const request = { instanceId: instance.id, projectId: hit.project_id, targetLoader: loader, javaPath };
      try {
        const answer = await catalogueOf(source).upgradeLoaderAndInstallMod(request);
        ctx.current.onInstanceCreatedOrUpdated(false);
        ctx.current.notify(`${loader} añadido a «${instance.name}». ${hit.title}: ${answer.message}`);
      } catch (e) {
        ctx.current.notify(`Error actualizando instancia: ${errorText(e)}`, 'error');
      }
    });
  };

  const createCompatible = (record: LoaderDialogRecord, loader: string) => {
    if (installing) return;
    setLoaderDialog(null);
    const { hit, source, selectedVersion } = record;
    const { javaPath } = ctx.current;
    runDialogInstall(hit, `Creando instancia ${loader} ${selectedVersion} e instalando ${hit.title}...`, async () => {
      const request = { projectId: hit.project_id, mcVersion: selectedVersion, loader, javaPath };
      try {
        const answer = await catalogueOf(source).createCompatibleInstanceAndInstallMod(request);
        ctx.current.onInstanceCreatedOrUpdated(true);
        ctx.current.notify(answer.message);
      } catch (e) {
        ctx.current.notify(`Error creando instancia compatible: ${errorText(e)}`, 'error');
      }
    });
  };

  // A close request of a dialog's frame waits while its install runs; "Cancelar" always closes.
  const closePicker = (force = false) => {
    if (force || !installing) setPicker(null);
  };
  const closeLoaderDialog = (force = false) => {
    if (force || !installing) setLoaderDialog(null);
  };

  return {
    busyProject,
    installing,
    install,
    picker,
    installModpack,
    closePicker,
    loaderDialog,
    upgradeLoader,
    createCompatible,
    closeLoaderDialog,
  };
}
