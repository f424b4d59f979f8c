// The servers view (tab "servers"): the user's saved game servers with their live state,
// players and latency, a form that adds one, and per entry a copy of its address and removal.
import { useState } from 'react';
import { Copy, Plus, RefreshCw, Server, Trash2 } from 'lucide-react';
import type { ServerStatus } from '../../api/types';
import { IconButton } from '../../components/IconButton';
import { writeClipboardText } from '../../lib/clipboard';
import { useShell } from '../../lib/shellContext';
import type { SavedServer } from '../../lib/settings';
import { isDesktopShell } from '../../shell';
import { useServerStatus } from './useServerStatus';

interface ServersViewProps {
  servers: SavedServer[];
  onChange: (servers: SavedServer[]) => void;
}

export function statusText(status: ServerStatus | undefined): string {
  if (!status) return 'Sin consultar';
  if (!status.online) return 'Fuera de línea';
  return `${status.players ?? 0}/${status.maxPlayers ?? 0} jugadores (${status.latency ?? 0} ms)`;
}

export function ServersView({ servers, onChange }: ServersViewProps) {
  const { notify } = useShell();
  const { statuses, refreshing, refresh } = useServerStatus(servers, isDesktopShell());
  const [name, setName] = useState('');
  const [address, setAddress] = useState('');

  const add = () => {
    const n = name.trim();
    const a = address.trim();
    if (!n || !a) return;
    onChange([...servers, { id: crypto.randomUUID(), name: n, address: a }]);
    setName('');
    setAddress('');
    notify(`Servidor «${n}» añadido.`);
  };
  const copy = (text: string) => {
    writeClipboardText(text).then(
      () => notify(`Dirección copiada: ${text}`),
      () => notify('No se pudo acceder al portapapeles.'),
    );
  };

  return (
    <section className="sk-workspace h-full select-none overflow-y-auto" data-view="servers">
      <div className="mx-auto flex max-w-[1140px] flex-col gap-5">
        <header className="flex flex-wrap items-end justify-between gap-4">
          <div className="min-w-0">
            <p className="quarn-accent-text text-[11px] font-semibold uppercase tracking-[0.18em]">Conexión directa</p>
            <h1 className="mt-1 text-[26px] font-bold text-ink">Servidores</h1>
            <p className="mt-1 text-[13px] text-muted">Estado consultado en vivo por TCP con el ping de lista de servidores del motor nativo</p>
          </div>
          <button type="button" className="sk-btn-secondary" disabled={refreshing || servers.length === 0} onClick={refresh}>
            <RefreshCw size={14} className={refreshing ? 'animate-spin' : ''} />
            Actualizar estado
          </button>
        </header>

        <form
          className="sk-card grid gap-3 p-4 md:grid-cols-[minmax(0,1fr)_minmax(0,1.4fr)_auto] md:items-end"
          onSubmit={(e) => {
            e.preventDefault();
            add();
          }}
        >
          <label className="flex flex-col gap-1.5 text-[12px] font-semibold text-soft">
            Nombre
            <input
              className="sk-input font-normal"
              required
              maxLength={60}
              value={name}
              onChange={(e) => setName(e.target.value)}
              placeholder="Mi servidor Survival"
            />
          </label>
          <label className="flex flex-col gap-1.5 text-[12px] font-semibold text-soft">
            Dirección
            <input
              className="sk-input font-mono font-normal"
              required
              maxLength={253}
              pattern="[a-zA-Z0-9.:\-\[\]]+"
              spellCheck={false}
              value={address}
              onChange={(e) => setAddress(e.target.value)}
              placeholder="play.ejemplo.net o localhost:25565"
            />
          </label>
          <button type="submit" className="sk-btn-primary h-[42px] !px-5">
            <Plus size={15} />
            Guardar
          </button>
        </form>

        {servers.length === 0 ? (
          <div className="sk-card flex flex-col items-center gap-3 px-6 py-12 text-center" data-empty>
            <span className="quarn-accent-soft quarn-accent-text flex h-12 w-12 items-center justify-center rounded-2xl">
              <Server size={22} />
            </span>
            <p className="text-[15px] font-semibold text-ink">No hay servidores guardados</p>
            <p className="max-w-md text-[12px] leading-relaxed text-muted">Añade una dirección para ver jugadores activos y latencia también en Inicio.</p>
          </div>
        ) : (
          <ul className="flex flex-col gap-3" data-server-list>
            {servers.map((s, index) => {
              const status = statuses[s.id];
              const online = status?.online === true;
              return (
                <li key={s.id} className="sk-card flex items-center gap-4 px-4 py-3.5" data-server={s.id} data-state={status ? (online ? 'online' : 'offline') : 'unknown'}>
                  <span className="quarn-accent-soft quarn-accent-text flex h-11 w-11 shrink-0 items-center justify-center rounded-xl text-[13px] font-bold tabular-nums">
                    #{index + 1}
                  </span>
                  <div className="min-w-0 flex-1">
                    <p className="truncate text-[14px] font-semibold text-ink" title={s.name}>
                      {s.name}
                    </p>
                    <p className="mt-0.5 flex min-w-0 items-center gap-2 text-[12px] text-muted">
                      <span className="truncate font-mono">{s.address}</span>
                      <span aria-hidden="true">·</span>
                      <span className={`h-2 w-2 shrink-0 rounded-full ${online ? 'bg-emerald-400 shadow-[0_0_8px_rgba(52,211,153,0.8)]' : 'bg-slate-400/70'}`} />
                      <span className={`shrink-0 ${online ? 'font-medium text-success' : ''}`} data-status>
                        {statusText(status)}
                      </span>
                    </p>
                  </div>
                  <IconButton label="Copiar dirección" title="Copiar dirección" onClick={() => copy(s.address)}>
                    <Copy size={15} />
                  </IconButton>
                  <IconButton
                    label="Eliminar servidor"
                    title="Eliminar servidor"
                    onClick={() => onChange(servers.filter((x) => x.id !== s.id))}
                    colours="text-muted hover:bg-rose-600 hover:text-white"
                  >
                    <Trash2 size={15} />
                  </IconButton>
                </li>
              );
            })}
          </ul>
        )}
      </div>
    </section>
  );
}
