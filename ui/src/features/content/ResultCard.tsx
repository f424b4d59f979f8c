// One hit of the catalogue as a card of fixed size: the icon's box is reserved before the
// picture arrives, so the grid never moves while icons load.
import { memo, useState } from 'react';
import { motion } from 'motion/react';
import { Download, Loader2, Package } from 'lucide-react';
import type { CatalogueHit } from '../../api/types';
import { CurseForgeMark, ModrinthMark } from '../../components/marks';
import { compactNumber } from '../../lib/format';
import { usePreset } from '../../lib/motion';
import type { Source } from './contentModel';

export const CARD_HEIGHT = 'h-[176px]';
export const RESULT_GRID = 'grid grid-cols-[repeat(auto-fill,minmax(264px,1fr))] gap-4 [.compact_&]:gap-3';

const ICON = 52;

function HitIcon({ url }: { url: string | null }) {
  const [state, setState] = useState<'loading' | 'loaded' | 'failed'>('loading');
  const showPicture = url && state !== 'failed';
  return (
    <span
      className="relative flex shrink-0 items-center justify-center overflow-hidden rounded-xl border border-line bg-inset"
      style={{ width: ICON, height: ICON }}
    >
      {(!showPicture || state === 'loading') && <Package size={22} className="text-subtle" aria-hidden="true" />}
      {showPicture && (
        <img
          src={url}
          alt=""
          width={ICON}
          height={ICON}
          loading="lazy"
          decoding="async"
          referrerPolicy="no-referrer"
          draggable={false}
          onLoad={() => setState('loaded')}
          onError={() => setState('failed')}
          className={`absolute inset-0 h-full w-full object-cover transition-opacity duration-200 ${state === 'loaded' ? 'opacity-100' : 'opacity-0'}`}
        />
      )}
    </span>
  );
}

export function SourceMark({ source, size = 13 }: { source: Source; size?: number }) {
  return source === 'curseforge' ? (
    <span className="shrink-0 text-[#F16436]" data-source-mark="curseforge">
      <CurseForgeMark size={size} />
    </span>
  ) : (
    <span className="shrink-0 text-sky-400 [[data-theme=light]_&]:text-sky-600" data-source-mark="modrinth">
      <ModrinthMark size={size} />
    </span>
  );
}

interface ResultCardProps {
  hit: CatalogueHit;
  source: Source;
  busy: boolean;
  disabled: boolean;
  onInstall: (hit: CatalogueHit) => void;
}

export const ResultCard = memo(function ResultCard({ hit, source, busy, disabled, onInstall }: ResultCardProps) {
  const item = usePreset('listItem');
  return (
    <motion.article
      variants={{ hidden: item.initial, shown: item.animate }}
      className={`sk-card flex ${CARD_HEIGHT} min-w-0 flex-col p-4`}
      data-hit={hit.project_id}
      data-project-type={hit.project_type}
    >
      <div className="flex min-w-0 items-start gap-3">
        <HitIcon url={hit.icon_url} />
        <div className="min-w-0 flex-1 pt-0.5">
          <div className="flex min-w-0 items-center gap-1.5">
            <h3 className="truncate text-sm font-semibold text-ink" title={hit.title}>
              {hit.title}
            </h3>
            <SourceMark source={source} />
          </div>
          <p className="mt-0.5 truncate text-[11px] text-subtle">{hit.author}</p>
        </div>
      </div>
      <p className="mt-3 line-clamp-2 text-xs leading-[1.125rem] text-muted">{hit.description}</p>
      <div className="mt-auto flex items-center justify-between gap-3 pt-3">
        <span className="flex items-center gap-1.5 text-[11px] font-medium text-subtle">
          <Download size={13} aria-hidden="true" />
          {compactNumber(hit.downloads)}
        </span>
        <button
          type="button"
          className="sk-btn-primary !px-3.5 !py-1.5"
          disabled={disabled}
          onClick={() => onInstall(hit)}
          aria-label={`Instalar ${hit.title}`}
        >
          {busy ? (
            <>
              <Loader2 size={13} className="animate-spin" aria-hidden="true" />
              Cargando...
            </>
          ) : (
            'Instalar'
          )}
        </button>
      </div>
    </motion.article>
  );
});

/** The pulsing stand-in of a card while a search is pending. */
export function PlaceholderCard() {
  return (
    <div className={`sk-card flex ${CARD_HEIGHT} animate-pulse flex-col p-4`} data-placeholder-card aria-hidden="true">
      <div className="flex items-start gap-3">
        <span className="h-[52px] w-[52px] shrink-0 rounded-xl bg-tint/[0.06]" />
        <div className="flex-1 space-y-2 pt-1.5">
          <span className="block h-3 w-2/3 rounded bg-tint/[0.08]" />
          <span className="block h-2.5 w-1/3 rounded bg-tint/[0.06]" />
        </div>
      </div>
      <span className="mt-4 block h-2.5 w-full rounded bg-tint/[0.06]" />
      <span className="mt-2 block h-2.5 w-4/5 rounded bg-tint/[0.06]" />
      <div className="mt-auto flex items-center justify-between">
        <span className="h-2.5 w-12 rounded bg-tint/[0.06]" />
        <span className="h-7 w-20 rounded-xl bg-tint/[0.08]" />
      </div>
    </div>
  );
}
