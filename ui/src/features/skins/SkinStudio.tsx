// The skin studio (tab "skins"): a 3D preview of the chosen skin with its model and motion,
// the user's gallery and the built-in skins, import, delete and apply to the active account.
import { useRef } from 'react';
import { Loader2, RefreshCw, RotateCcw, Sparkles } from 'lucide-react';
import type { Account } from '../../api/types';
import { IconButton } from '../../components/IconButton';
import { isDesktopShell } from '../../shell';
import { SkinCollection } from './SkinCollection';
import { SkinStage, type SkinStageHandle } from './SkinStage';
import { useSkinStudio, type SkinAnimation } from './useSkinStudio';
import type { SkinModel } from './builtins';

interface SkinStudioProps {
  account: Account | null;
  onSkinApplied: (image: string) => void;
}

const ANIMATIONS: [SkinAnimation, string][] = [
  ['idle', 'Quieto'],
  ['walk', 'Caminar'],
  ['run', 'Correr'],
];
const MODELS: [SkinModel, string][] = [
  ['classic', 'Clásico'],
  ['slim', 'Delgado'],
];

function Segmented<T extends string>({ label, options, value, onChange }: { label: string; options: [T, string][]; value: T; onChange: (v: T) => void }) {
  return (
    <div role="group" aria-label={label} className="flex rounded-xl border border-line bg-inset p-0.5">
      {options.map(([id, text]) => (
        <button
          key={id}
          type="button"
          aria-pressed={value === id}
          onClick={() => onChange(id)}
          className={`rounded-[10px] px-2.5 py-1 text-[11px] font-semibold transition-colors ${
            value === id ? 'quarn-accent-bg shadow-[0_4px_14px_-4px_rgba(var(--quarn-accent-rgb),0.6)]' : 'text-muted hover:text-ink'
          }`}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

export function SkinStudio({ account, onSkinApplied }: SkinStudioProps) {
  const inShell = isDesktopShell();
  const studio = useSkinStudio({ inShell, account, onSkinApplied });
  const stage = useRef<SkinStageHandle>(null);
  const { selection } = studio;
  const applyLabel = account?.kind === 'microsoft' ? 'Aplicar skin en cuenta Microsoft' : 'Aplicar skin al perfil local';

  return (
    <section className="sk-workspace h-full select-none overflow-y-auto" data-view="skins">
      <div className="mx-auto flex max-w-[1600px] flex-col gap-6">
        <header className="flex flex-wrap items-end justify-between gap-4">
          <div className="min-w-0">
            <p className="quarn-accent-text text-[11px] font-semibold uppercase tracking-[0.18em]">Identidad 3D</p>
            <h1 className="mt-1 text-[26px] font-bold text-ink">Estudio de Skins</h1>
            <p className="mt-1 text-[13px] text-muted">Previsualiza en tiempo real e importa archivos PNG (64×64 o 64×32)</p>
          </div>
          <button type="button" className="sk-btn-secondary" disabled={studio.refreshing} onClick={studio.refresh}>
            <RefreshCw size={14} className={studio.refreshing ? 'animate-spin' : ''} />
            Actualizar
          </button>
        </header>

        <div className="grid items-stretch gap-6 md:grid-cols-[minmax(280px,340px)_minmax(0,1fr)] lg:grid-cols-[minmax(320px,400px)_minmax(0,1fr)] 2xl:grid-cols-[460px_minmax(0,1fr)]">
          <div className="sk-card flex flex-col gap-4 p-4" data-preview-card>
            <div className="flex flex-wrap items-center gap-2">
              <Segmented label="Animación" options={ANIMATIONS} value={studio.animation} onChange={studio.setAnimation} />
              <Segmented label="Modelo" options={MODELS} value={selection.model} onChange={studio.setModel} />
              <IconButton
                label="Restablecer cámara"
                title="Restablecer cámara"
                onClick={() => stage.current?.resetCamera()}
                className="ml-auto h-8 w-8 border border-line bg-inset"
              >
                <RotateCcw size={14} />
              </IconButton>
            </div>
            <div className="rounded-2xl border border-line bg-gradient-to-b from-accent/[0.07] to-transparent">
              <SkinStage ref={stage} image={selection.preview} model={selection.model} animation={studio.animation} />
            </div>
            <button type="button" className="sk-btn-primary w-full !py-2.5" disabled={studio.busy || !account} onClick={studio.apply}>
              {studio.busy ? <Loader2 size={15} className="animate-spin" /> : <Sparkles size={15} />}
              {applyLabel}
            </button>
          </div>

          <SkinCollection studio={studio} />
        </div>
      </div>
    </section>
  );
}
