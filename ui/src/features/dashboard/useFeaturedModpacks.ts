// The dashboard's three featured Modrinth modpacks, asked for once when it opens, and the
// one-click installation of one of them (one at a time).
import { useEffect, useRef, useState } from 'react';
import { api, errorText } from '../../api/client';
import type { CatalogueHit } from '../../api/types';
import { useShell } from '../../lib/shellContext';
import { useLatest } from '../../lib/useLatest';

const OUTSIDE_SHELL_FEATURED = 'Abre Quarn Launcher en su ventana de escritorio para consultar Modrinth.';

const FEATURED_QUERY = { query: '', projectType: 'modpack', version: '', loader: '', offset: 0, limit: 3 };

interface FeaturedInputs {
  inShell: boolean;
  javaPath: string;
  onInstanceCreated: () => void;
}

export function useFeaturedModpacks(inputs: FeaturedInputs) {
  const { inShell } = inputs;
  const ctx = useLatest(inputs);
  const { notify } = useShell();
  const [featured, setFeatured] = useState<CatalogueHit[]>([]);
  const [loading, setLoading] = useState(inShell);
  const [message, setMessage] = useState(inShell ? '' : OUTSIDE_SHELL_FEATURED);
  const [busyProject, setBusyProject] = useState<string | null>(null);
  const busyNow = useRef(false);

  useEffect(() => {
    if (!inShell) return;
    let current = true;
    api.modrinth.search(FEATURED_QUERY).then(
      (result) => {
        if (!current) return;
        setFeatured(result.hits.slice(0, 3));
        setLoading(false);
      },
      () => {
        if (!current) return;
        setMessage('No se pudo conectar con Modrinth en este momento.');
        setLoading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [inShell]);

  const obtain = (hit: CatalogueHit) => {
    if (!inShell || busyNow.current) return;
    busyNow.current = true;
    setBusyProject(hit.project_id);
    notify(`Obteniendo «${hit.title}» y configurando su instancia automáticamente...`);
    api.modrinth
      .installModpack({ projectId: hit.project_id, javaPath: ctx.current.javaPath })
      .then(
        (result) => {
          ctx.current.onInstanceCreated();
          notify(result.message);
        },
        (e) => notify(`No se pudo instalar ${hit.title}: ${errorText(e)}`),
      )
      .finally(() => {
        busyNow.current = false;
        setBusyProject(null);
      });
  };

  return { featured, loading, message, busyProject, obtain };
}
