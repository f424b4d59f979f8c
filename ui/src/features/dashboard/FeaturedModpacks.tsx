// The dashboard's featured modpacks from Modrinth, each installed as a new instance in one
// click, or a card that explains why there are none.
import { useState } from 'react';
import { Download, Loader2, Package } from 'lucide-react';
import type { CatalogueHit } from '../../api/types';
import { compactNumber } from '../../lib/format';

interface FeaturedProps {
  featured: CatalogueHit[];
  loading: boolean;
  message: string;
  busyProject: string | null;
  obtain: (hit: CatalogueHit) => void;
  onOpenCatalogue: () => void;
}

function PackIcon({ url, title }: { url: string | null; title: string }) {
  const [failed, setFailed] = useState(false);
  const box = 'h-12 w-12 shrink-0 rounded-xl border border-line';
  if (!url || failed) {
    return (
      <span className={`${box} flex items-center justify-center bg-tint/[0.05] text-muted`}>
        <Package size={20} />
      </span>
    );
  }
  return <img src={url} alt={title} width={48} height={48} loading="lazy" referrerPolicy="no-referrer" onError={() => setFailed(true)} className={`${box} bg-tint/[0.05] object-cover`} />;
}

export function FeaturedModpacks({ featured, loading, message, busyProject, obtain, onOpenCatalogue }: FeaturedProps) {
  return (
    <div data-section="featured">
      <div className="mb-3 flex items-baseline justify-between gap-3">
        <h2 className="text-[15px] font-semibold text-ink">Explorar Modpacks</h2>
        <button type="button" onClick={onOpenCatalogue} className="quarn-accent-text text-[12px] font-semibold hover:underline">
          Abrir catálogo →
        </button>
      </div>
      {loading ? (
        <div className="grid gap-4 md:grid-cols-3" aria-hidden="true" data-featured-loading>
          {[0, 1, 2].map((n) => (
            <div key={n} className="sk-card h-[132px] animate-pulse p-4">
              <div className="flex gap-3">
                <div className="h-12 w-12 rounded-xl bg-tint/[0.07]" />
                <div className="flex flex-1 flex-col gap-2 pt-1">
                  <div className="h-3 w-2/3 rounded bg-tint/[0.07]" />
                  <div className="h-3 w-full rounded bg-tint/[0.05]" />
                </div>
              </div>
            </div>
          ))}
        </div>
      ) : featured.length > 0 ? (
        <div className="grid gap-4 md:grid-cols-3">
          {featured.map((hit) => {
            const busy = busyProject === hit.project_id;
            return (
              <div key={hit.project_id} className="sk-card flex flex-col gap-4 p-4" data-featured={hit.project_id}>
                <div className="flex min-w-0 gap-3">
                  <PackIcon url={hit.icon_url} title={hit.title} />
                  <div className="min-w-0 flex-1">
                    <p className="truncate text-[14px] font-semibold text-ink" title={hit.title}>
                      {hit.title}
                    </p>
                    <p className="mt-0.5 truncate text-[12px] text-muted" title={hit.description}>
                      {hit.description}
                    </p>
                  </div>
                </div>
                <div className="mt-auto flex items-center justify-between gap-3">
                  <span className="flex items-center gap-1.5 text-[11px] text-subtle">
                    <Download size={12} />
                    {compactNumber(hit.downloads)} descargas
                  </span>
                  <button type="button" className="sk-btn-primary h-8 !px-3.5 !py-0" disabled={busyProject !== null} onClick={() => obtain(hit)}>
                    {busy && <Loader2 size={13} className="animate-spin" />}
                    Obtener
                  </button>
                </div>
              </div>
            );
          })}
        </div>
      ) : (
        <div className="sk-card flex flex-col items-center gap-3 px-6 py-8 text-center" data-featured-empty>
          <span className="flex h-11 w-11 items-center justify-center rounded-xl border border-line bg-tint/[0.05] text-muted">
            <Package size={20} />
          </span>
          <p className="max-w-md text-[13px] text-soft">{message || 'No hay modpacks disponibles ahora.'}</p>
          <button type="button" className="sk-btn-secondary" onClick={onOpenCatalogue}>
            Abrir catálogo
          </button>
        </div>
      )}
    </div>
  );
}
