// The library's one panel when nothing is listed: no instance yet, or none for the search.
import { Plus, SearchX } from 'lucide-react';
import { BlockIcon } from '../../components/BlockIcon';

export function LibraryEmpty({ anyInstance, onNewInstance }: { anyInstance: boolean; onNewInstance: () => void }) {
  return (
    <div className="quarn-view-column mt-4 flex min-h-0 flex-1 flex-col" data-library-empty={anyInstance ? 'search' : 'library'}>
      <div className="sk-card flex max-h-[420px] min-h-[260px] flex-1 flex-col items-center justify-center gap-5 px-8 py-10 text-center">
        {anyInstance ? (
          <span className="flex h-14 w-14 items-center justify-center rounded-2xl border border-line bg-inset text-muted" aria-hidden="true">
            <SearchX size={24} />
          </span>
        ) : (
          <div className="pointer-events-none flex items-end gap-1" aria-hidden="true">
            <BlockIcon icon="block:grass" size={46} className="translate-y-1 opacity-80" />
            <BlockIcon icon="block:crafting_table" size={62} />
            <BlockIcon icon="block:oak_planks" size={46} className="translate-y-1 opacity-80" />
          </div>
        )}
        <div className="flex max-w-sm flex-col items-center gap-1.5">
          <h2 className="text-[17px] font-semibold text-ink">{anyInstance ? 'Sin resultados' : 'Tu biblioteca está vacía'}</h2>
          <p className="text-[13px] leading-relaxed text-muted">
            {anyInstance ? 'Prueba otro término de búsqueda.' : 'Crea tu primera instancia o importa un archivo .mrpack para despegar.'}
          </p>
        </div>
        {!anyInstance && (
          <button type="button" className="sk-btn-primary h-9" onClick={onNewInstance}>
            <Plus size={15} />
            Nueva instancia
          </button>
        )}
      </div>
    </div>
  );
}
