// The studio's collection: the user's gallery (with the tile that imports a PNG) and the
// built-in skins, each tile showing the skin's front view.
import { motion } from 'motion/react';
import { Plus, Trash2, Upload } from 'lucide-react';
import type { ReactNode } from 'react';
import { useReducedMotionFlag } from '../../lib/motion';
import { BUILTIN_SKINS, skinModel } from './builtins';
import { SkinThumbnail } from './SkinThumbnail';
import type { useSkinStudio } from './useSkinStudio';

type Studio = ReturnType<typeof useSkinStudio>;

function TabButton({ active, onClick, children }: { active: boolean; onClick: () => void; children: ReactNode }) {
  const reduced = useReducedMotionFlag();
  return (
    <button
      type="button"
      role="tab"
      aria-selected={active}
      onClick={onClick}
      className={`relative pb-2.5 text-[13px] font-semibold transition-colors ${active ? 'text-ink' : 'text-muted hover:text-ink'}`}
    >
      {children}
      {active && (
        <motion.span
          layoutId="quarn-skin-tab"
          transition={reduced ? { duration: 0 } : undefined}
          className="quarn-accent-pill absolute inset-x-0 -bottom-px h-[3px] rounded-full"
        />
      )}
    </button>
  );
}

const tileBase = 'relative flex w-full flex-col items-center gap-2 rounded-2xl border px-2 pb-2.5 pt-3 transition';

function tileClass(selected: boolean) {
  return `${tileBase} ${
    selected
      ? 'border-[#0EA5E9] bg-sky-500/10 shadow-[0_0_24px_-4px_rgba(14,165,233,0.55)]'
      : 'border-line bg-inset/60 hover:border-tint/[0.18] hover:bg-hover/70'
  }`;
}

function SelectedDot({ show }: { show: boolean }) {
  if (!show) return null;
  return <span className="absolute left-2.5 top-2.5 h-2 w-2 rounded-full bg-[#0EA5E9] shadow-[0_0_8px_#0EA5E9]" data-selected-dot />;
}

export function SkinCollection({ studio }: { studio: Studio }) {
  const { gallery, tab, selection, busy } = studio;
  const grid = 'grid grid-cols-[repeat(auto-fill,minmax(128px,1fr))] gap-3';
  return (
    <div className="sk-card flex min-w-0 flex-col p-4" data-collection>
      <div className="mb-4 flex flex-wrap items-center justify-between gap-3 border-b border-divider">
        <div role="tablist" aria-label="Colección de skins" className="flex gap-5">
          <TabButton active={tab === 'saved'} onClick={() => studio.setTab('saved')}>
            Mis Skins ({gallery.length})
          </TabButton>
          <TabButton active={tab === 'defaults'} onClick={() => studio.setTab('defaults')}>
            Predefinidos ({BUILTIN_SKINS.length})
          </TabButton>
        </div>
        <button type="button" className="sk-btn-secondary mb-2" disabled={busy} onClick={studio.importSkin}>
          <Upload size={14} />
          Importar .png
        </button>
      </div>

      {tab === 'saved' ? (
        <div className={grid} role="tabpanel" data-tab="saved">
          <button
            type="button"
            disabled={busy}
            onClick={studio.importSkin}
            className="flex min-h-[176px] flex-col items-center justify-center gap-2.5 rounded-2xl border border-dashed border-tint/[0.22] bg-tint/[0.02] px-3 text-center text-[12px] font-medium text-muted transition hover:border-accent/60 hover:text-ink disabled:cursor-not-allowed disabled:opacity-50"
          >
            <span className="quarn-accent-soft quarn-accent-text flex h-10 w-10 items-center justify-center rounded-xl">
              <Plus size={18} />
            </span>
            Añadir skin PNG
          </button>
          {gallery.map((skin) => {
            const selected = selection.tile === skin.id;
            return (
              <div key={skin.id} className="group relative" data-skin-tile={skin.id}>
                <button type="button" aria-pressed={selected} onClick={() => studio.selectGallery(skin)} className={tileClass(selected)}>
                  <SelectedDot show={selected} />
                  <SkinThumbnail src={skin.dataUrl} model={skinModel(skin.model)} className="h-[128px] w-[64px]" />
                  <span className="w-full truncate text-center text-[12px] font-medium text-fg" title={skin.name}>
                    {skin.name}
                  </span>
                </button>
                <button
                  type="button"
                  aria-label={`Eliminar ${skin.name}`}
                  title={`Eliminar ${skin.name}`}
                  disabled={busy}
                  onClick={() => studio.deleteSkin(skin)}
                  className="absolute right-1.5 top-1.5 flex h-7 w-7 items-center justify-center rounded-lg bg-rose-600 text-white opacity-0 shadow transition hover:bg-rose-700 focus-visible:opacity-100 disabled:cursor-not-allowed disabled:opacity-0 group-hover:opacity-100 group-hover:disabled:opacity-40"
                >
                  <Trash2 size={13} />
                </button>
              </div>
            );
          })}
        </div>
      ) : (
        <div className={grid} role="tabpanel" data-tab="defaults">
          {BUILTIN_SKINS.map((b) => {
            const selected = selection.tile === b.id;
            return (
              <button key={b.id} type="button" aria-pressed={selected} onClick={() => studio.selectBuiltin(b)} className={tileClass(selected)} data-skin-tile={b.id}>
                <SelectedDot show={selected} />
                <SkinThumbnail src={b.textureUrl} model={b.model} className="h-[128px] w-[64px]" />
                <span className="w-full truncate text-center text-[12px] font-medium text-fg">{b.name}</span>
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
