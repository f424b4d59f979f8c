import { useEffect, useState } from 'react';
import { invoke, isDesktopShell } from './shell';

export default function App() {
  const [version, setVersion] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!isDesktopShell()) return;
    invoke<string>('get_app_version')
      .then(setVersion)
      .catch((e) => setError(String(e)));
  }, []);

  if (!isDesktopShell()) {
    return (
      <div className="flex h-full items-center justify-center font-sans text-zinc-400">
        Quarn Launcher debe ejecutarse en su ventana de escritorio.
      </div>
    );
  }

  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 font-sans">
      <h1 className="font-display text-3xl font-bold">Quarn Launcher</h1>
      <p id="app-version" data-ready={version !== null ? 'true' : 'false'} className="text-zinc-400">
        {version !== null ? `Versión ${version}` : error ?? 'Cargando…'}
      </p>
    </div>
  );
}
