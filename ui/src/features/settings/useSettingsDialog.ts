// The settings dialog's state, fresh on each opening: the working copy of the settings
// (each change is handed to the shell as a preview; only the save stores it), the machine's
// memory, the CurseForge key, and the Java runtimes this dialog detects and installs. The
// key and Java actions take effect at once, whether the dialog is saved or not.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorText } from '../../api/client';
import type { JavaStatus } from '../../api/types';
import type { Settings } from '../../lib/settings';
import { isDesktopShell, JAVA_EXECUTABLE_FILTER, openFileDialog } from '../../shell';
import type { SectionId } from './sections';

export const MIN_KEY_LENGTH = 16;
const REMOVED_USING_BUILT_IN = 'Clave personalizada eliminada. Usando la clave integrada de Quarn.';
// Without a key of the build, a key still present after the removal is the environment's.
const REMOVED_USING_ENVIRONMENT = 'Clave personalizada eliminada. Sigue activa la clave de la variable QUARN_CURSEFORGE_API_KEY.';
const DEFAULT_SYSTEM_MEMORY = 16;

/** The memory the slider can reach on this machine: the answer held within 4 to 32 GB. */
export function sliderMaximum(systemGb: number): number {
  return Math.min(32, Math.max(4, Math.round(systemGb)));
}

export function useSettingsDialog(stored: Settings, onPreview: (settings: Settings) => void) {
  const [section, setSection] = useState<SectionId>('general');
  const [unsaved, setUnsaved] = useState<Settings>(stored);
  const [systemMemory, setSystemMemory] = useState(DEFAULT_SYSTEM_MEMORY);
  const [hasKey, setHasKey] = useState(false);
  // Whether this build carries its own key; the key field's texts follow it.
  const [builtInKey, setBuiltInKey] = useState(false);
  const [keyField, setKeyField] = useState('');
  const [keyMessage, setKeyMessage] = useState('');
  const [javaReport, setJavaReport] = useState<JavaStatus | null>(null);
  const [installingMajor, setInstallingMajor] = useState<number | null>(null);
  const [javaMessage, setJavaMessage] = useState('');
  const keyBusy = useRef(false);
  // The copy as of the last change, also for a change that lands after an await.
  const latest = useRef(stored);
  // Answers that arrive after the dialog closed change nothing.
  const alive = useRef(true);

  // Detection runs on opening (so the dialog opens detecting) and by "Detectar".
  const [detecting, setDetecting] = useState(isDesktopShell);
  const runDetection = useCallback(
    () =>
      api.java.detect().then(
        (report) => {
          if (!alive.current) return;
          setJavaReport(report);
          setDetecting(false);
        },
        // a failed detection keeps the last report
        () => alive.current && setDetecting(false),
      ),
    [],
  );
  const detect = () => {
    setDetecting(true);
    return runDetection();
  };

  useEffect(() => {
    alive.current = true;
    if (isDesktopShell()) {
      api.systemMemoryGb().then(
        (gb) => alive.current && setSystemMemory(sliderMaximum(gb)),
        () => {},
      );
      api.curseforge.hasApiKey().then(
        (present) => alive.current && setHasKey(present === true),
        () => {},
      );
      api.curseforge.hasBuiltInKey().then(
        (present) => alive.current && setBuiltInKey(present === true),
        () => {},
      );
      void runDetection();
    }
    return () => {
      alive.current = false;
    };
  }, [runDetection]);

  const change = <K extends keyof Settings>(field: K, value: Settings[K]) => {
    const next = { ...latest.current, [field]: value };
    latest.current = next;
    setUnsaved(next);
    onPreview(next);
  };

  const installJava = async (major: number) => {
    if (!isDesktopShell() || installingMajor !== null) return;
    setInstallingMajor(major);
    setJavaMessage('');
    try {
      const installed = await api.java.install(major);
      if (!alive.current) return;
      setJavaMessage(`Java ${installed.majorVersion} instalado y listo automáticamente.`);
      await detect();
    } catch (e) {
      if (alive.current) setJavaMessage(errorText(e));
    } finally {
      if (alive.current) setInstallingMajor(null);
    }
  };

  const chooseJava = async () => {
    if (!isDesktopShell()) return;
    try {
      const picked = await openFileDialog({
        title: 'Seleccionar ejecutable Java',
        multiple: false,
        filters: [JAVA_EXECUTABLE_FILTER],
      });
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (path && alive.current) change('javaPath', path);
    } catch {
      // the dialog could not be shown: the field stays as it was
    }
  };

  const saveKey = async () => {
    const key = keyField.trim();
    if (key.length < MIN_KEY_LENGTH || keyBusy.current || !isDesktopShell()) return;
    keyBusy.current = true;
    try {
      await api.curseforge.saveApiKey(key);
      if (!alive.current) return;
      setKeyField('');
      setHasKey(true);
      setKeyMessage('API Key personalizada guardada en el llavero del sistema.');
    } catch (e) {
      if (alive.current) setKeyMessage(errorText(e));
    } finally {
      keyBusy.current = false;
    }
  };

  const resetKey = async () => {
    if (keyBusy.current || !isDesktopShell()) return;
    keyBusy.current = true;
    try {
      await api.curseforge.deleteApiKey();
      const stillPresent = await api.curseforge.hasApiKey();
      if (!alive.current) return;
      setHasKey(stillPresent === true);
      setKeyMessage(!stillPresent ? 'API Key eliminada del llavero.' : builtInKey ? REMOVED_USING_BUILT_IN : REMOVED_USING_ENVIRONMENT);
    } catch (e) {
      if (alive.current) setKeyMessage(errorText(e));
    } finally {
      keyBusy.current = false;
    }
  };

  return {
    section,
    setSection,
    unsaved,
    change,
    systemMemory,
    key: { present: hasKey, builtIn: builtInKey, field: keyField, setField: setKeyField, message: keyMessage, save: saveKey, reset: resetKey },
    java: { report: javaReport, detecting, detect, installingMajor, message: javaMessage, install: installJava, choose: chooseJava },
  };
}

export type SettingsDialogState = ReturnType<typeof useSettingsDialog>;
