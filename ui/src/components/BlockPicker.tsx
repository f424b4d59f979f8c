// The eight block icons in a grid of four, each with its label as tooltip; the chosen one
// is marked.
import { Check } from 'lucide-react';
import { BlockIcon } from './BlockIcon';
import { BLOCKS } from './blocks';

interface BlockPickerProps {
  /** The marked block, or null when none is (a custom image is in use). */
  selected: string | null;
  onPick: (block: string) => void;
  disabled?: boolean;
  size?: number;
}

export function BlockPicker({ selected, onPick, disabled = false, size = 34 }: BlockPickerProps) {
  return (
    <div className="grid grid-cols-4 gap-2" role="group" aria-label="Bloques 3D">
      {BLOCKS.map((b) => {
        const chosen = b.value === selected;
        return (
          <button
            key={b.value}
            type="button"
            title={b.label}
            aria-label={b.label}
            aria-pressed={chosen}
            data-block-choice={b.value}
            disabled={disabled}
            onClick={() => onPick(b.value)}
            className={`relative flex aspect-square items-center justify-center rounded-xl border transition-colors disabled:cursor-not-allowed disabled:opacity-50 ${
              chosen ? 'quarn-accent-soft' : 'border-line bg-inset hover:border-accent/40 hover:bg-tint/[0.04]'
            }`}
          >
            <BlockIcon icon={b.value} size={size} />
            {chosen && (
              <span className="quarn-accent-bg absolute right-1 top-1 flex h-4 w-4 items-center justify-center rounded-full">
                <Check size={10} strokeWidth={3} />
              </span>
            )}
          </button>
        );
      })}
    </div>
  );
}
