// The five mod loaders as one segmented control.
import { LoaderMark } from '../../components/marks';
import { LOADERS } from '../../lib/instanceForm';

export function LoaderPicker({ value, onChange }: { value: string; onChange: (loader: string) => void }) {
  return (
    <div role="radiogroup" aria-label="Cargador de mods" className="grid grid-cols-5 gap-1 rounded-xl border border-line bg-inset p-1">
      {LOADERS.map((loader) => {
        const chosen = loader === value;
        return (
          <button
            key={loader}
            type="button"
            role="radio"
            aria-checked={chosen}
            data-loader={loader}
            onClick={() => onChange(loader)}
            className={`flex h-9 min-w-0 items-center justify-center gap-1.5 rounded-lg px-2 text-xs font-semibold transition-colors ${
              chosen ? 'quarn-accent-soft text-ink' : 'border border-transparent text-muted hover:bg-tint/[0.06] hover:text-ink'
            }`}
          >
            <LoaderMark loader={loader} size={14} />
            <span className="truncate">{loader}</span>
          </button>
        );
      })}
    </div>
  );
}
