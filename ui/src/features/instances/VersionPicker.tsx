// The game version: a selector that opens the version list below it, with a search and the
// switch that adds snapshots and old versions.
import { useRef, useState } from 'react';
import { Check, ChevronDown, Loader2 } from 'lucide-react';
import type { MinecraftVersionEntry } from '../../api/types';
import { FieldLabel } from '../../components/fields';
import { SearchField } from '../../components/SearchField';
import { Switch } from '../../components/Switch';
import { visibleVersions } from '../../lib/instanceForm';
import { useFocusOnOpen } from '../../lib/useFocusOnOpen';

interface VersionPickerProps {
  versions: MinecraftVersionEntry[];
  loading: boolean;
  selected: string | null;
  showAll: boolean;
  onShowAllChange: (on: boolean) => void;
  onSelect: (id: string) => void;
}

export function VersionPicker({ versions, loading, selected, showAll, onShowAllChange, onSelect }: VersionPickerProps) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const searchRef = useRef<HTMLInputElement>(null);
  useFocusOnOpen(searchRef, open);
  const shown = open ? visibleVersions(versions, search, showAll) : [];

  return (
    <div>
      <FieldLabel
        aside={
          <span className="flex items-center gap-2 text-[11px] font-medium text-muted">
            Snapshots e históricas
            <Switch on={showAll} onChange={onShowAllChange} label="Mostrar snapshots e históricas" />
          </span>
        }
      >
        Versión de Minecraft
      </FieldLabel>
      <button
        type="button"
        disabled={loading}
        aria-expanded={open}
        data-version-selector
        onClick={() => setOpen((o) => !o)}
        className={`sk-input flex h-11 items-center gap-2.5 text-left disabled:cursor-wait ${open ? '!border-accent' : ''}`}
      >
        {loading && <Loader2 size={14} className="shrink-0 animate-spin text-muted" aria-hidden="true" />}
        <span className={`min-w-0 flex-1 truncate ${selected && !loading ? 'font-mono font-semibold text-ink' : 'text-subtle'}`}>
          {loading ? 'Cargando versiones de Mojang...' : (selected ?? 'Seleccionar versión de Minecraft')}
        </span>
        <ChevronDown size={15} className={`shrink-0 text-muted transition-transform ${open ? 'rotate-180' : ''}`} aria-hidden="true" />
      </button>
      {open && (
        <div className="mt-2 overflow-hidden rounded-xl border border-line bg-inset" data-version-list>
          <SearchField
            wrapperClassName="block border-b border-divider"
            iconSize={14}
            iconClassName="left-3 text-subtle"
            ref={searchRef}
            type="search"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            placeholder="Buscar versión..."
            aria-label="Buscar versión"
            className="w-full bg-transparent py-2.5 pl-9 pr-3 text-[13px] text-fg outline-none placeholder:text-subtle"
          />
          <ul className="max-h-56 overflow-y-auto p-1" role="listbox" aria-label="Versiones de Minecraft">
            {shown.length === 0 ? (
              <li className="px-3 py-4 text-center text-xs text-muted">No se encontraron versiones.</li>
            ) : (
              shown.map((v) => {
                const chosen = v.id === selected;
                return (
                  <li key={v.id} role="option" aria-selected={chosen}>
                    <button
                      type="button"
                      data-version={v.id}
                      onClick={() => {
                        onSelect(v.id);
                        setOpen(false);
                      }}
                      className={`flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left transition-colors ${
                        chosen ? 'bg-accent/[0.12]' : 'hover:bg-tint/[0.05]'
                      }`}
                    >
                      <span className={`min-w-0 flex-1 truncate font-mono text-[13px] ${chosen ? 'font-semibold text-ink' : 'text-fg'}`}>{v.id}</span>
                      <span
                        className={`shrink-0 rounded-md px-1.5 py-0.5 text-[10px] font-medium lowercase ${
                          v.type === 'release' ? 'bg-success/10 text-success' : 'bg-tint/[0.06] text-muted'
                        }`}
                      >
                        {v.type}
                      </span>
                      <Check size={14} className={`shrink-0 quarn-accent-text ${chosen ? '' : 'invisible'}`} aria-hidden="true" />
                    </button>
                  </li>
                );
              })
            )}
          </ul>
        </div>
      )}
    </div>
  );
}
