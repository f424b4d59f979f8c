// The appearance section: a miniature of the window in the chosen theme, layout and accent,
// and the controls for theme, accent, layout, compact spacing and animations.
import { Check } from 'lucide-react';
import { AccentPill } from '../../components/AccentPill';
import { ACCENT_PALETTE, layoutModeOf, type LayoutMode, type Settings, type Theme } from '../../lib/settings';
import { Group, SwitchRow } from './parts';

type Change = <K extends keyof Settings>(field: K, value: Settings[K]) => void;

interface Surfaces {
  background: string;
  side: string;
  content: string;
  tiles: string;
  bars: string;
}

// The miniature shows "system" in the dark colours: it pictures the choice, not the screen.
export function miniatureSurfaces(theme: string): Surfaces {
  if (theme === 'light') return { background: '#e8edf4', side: '#ffffff', content: '#f8fafc', tiles: '#ffffff', bars: 'rgba(15, 23, 42, 0.14)' };
  if (theme === 'oled') return { background: '#000000', side: '#08090C', content: '#050608', tiles: '#0E1015', bars: 'rgba(255, 255, 255, 0.12)' };
  return { background: '#0B0D11', side: '#13161D', content: '#0F1218', tiles: '#181C25', bars: 'rgba(255, 255, 255, 0.12)' };
}

export function WindowMiniature({ theme, layoutMode, accent }: { theme: Settings['theme']; layoutMode: LayoutMode; accent: string }) {
  const s = miniatureSurfaces(theme);
  const classic = layoutMode === 'classic';
  const edge = theme === 'light' ? 'rgba(15, 23, 42, 0.08)' : 'rgba(255, 255, 255, 0.06)';
  return (
    <div
      className="flex h-[148px] gap-2 overflow-hidden rounded-xl border border-line p-2"
      style={{ background: s.background }}
      data-miniature
      data-miniature-theme={theme}
      data-miniature-layout={classic ? 'classic' : 'modern'}
      aria-hidden="true"
    >
      {classic ? (
        <div className="flex w-[27%] shrink-0 flex-col gap-1.5 rounded-lg p-2" style={{ background: s.side, border: `1px solid ${edge}` }}>
          <span className="mb-1 h-1.5 w-1/2 rounded-full" style={{ background: s.bars }} />
          <span className="flex h-3.5 items-center rounded-md px-1.5" style={{ background: accent }}>
            <span className="h-1 w-2/3 rounded-full bg-white/80" />
          </span>
          {[70, 55, 62, 48].map((w) => (
            <span key={w} className="mx-1.5 h-1 rounded-full" style={{ width: `${w}%`, background: s.bars }} />
          ))}
        </div>
      ) : (
        <div className="flex w-6 shrink-0 flex-col items-center gap-1.5 rounded-lg py-2" style={{ background: s.side, border: `1px solid ${edge}` }}>
          <span className="h-3 w-3 rounded-[4px]" style={{ background: accent }} />
          {[0, 1, 2, 3].map((i) => (
            <span key={i} className="h-3 w-3 rounded-[4px]" style={{ background: s.bars }} />
          ))}
        </div>
      )}
      <div className="flex min-w-0 flex-1 flex-col gap-2 rounded-lg p-2" style={{ background: s.content, border: `1px solid ${edge}` }}>
        <div className="flex items-center gap-1.5">
          <span className="h-1.5 w-16 rounded-full" style={{ background: s.bars }} />
          <span className="flex-1" />
          <span className="h-1.5 w-1.5 rounded-full" style={{ background: s.bars }} />
          <span className="h-1.5 w-1.5 rounded-full" style={{ background: s.bars }} />
        </div>
        <span className="h-3 w-20 rounded-full" style={{ background: accent, boxShadow: `0 0 10px ${accent}66` }} data-miniature-pill />
        <div className="grid flex-1 grid-cols-3 gap-1.5">
          {[0, 1, 2].map((i) => (
            <span key={i} className="flex flex-col gap-1 rounded-md p-1.5" style={{ background: s.tiles, border: `1px solid ${edge}` }}>
              <span className="h-4 w-4 rounded-[4px]" style={{ background: i === 0 ? accent : s.bars }} />
              <span className="mt-auto h-1 w-3/4 rounded-full" style={{ background: s.bars }} />
              <span className="h-1 w-1/2 rounded-full" style={{ background: s.bars }} />
            </span>
          ))}
        </div>
      </div>
    </div>
  );
}

const THEMES: { value: Theme; label: string }[] = [
  { value: 'system', label: 'Sistema' },
  { value: 'light', label: 'Claro' },
  { value: 'dark', label: 'Oscuro' },
  { value: 'oled', label: 'OLED' },
];

function ThemeSwatch({ value }: { value: Theme }) {
  if (value === 'system') {
    return (
      <span className="flex h-10 w-full overflow-hidden rounded-lg border border-line">
        <span className="flex-1 bg-[#e8edf4]" />
        <span className="flex-1 bg-[#0B0D11]" />
      </span>
    );
  }
  const s = miniatureSurfaces(value);
  return (
    <span className="flex h-10 w-full items-end gap-1 rounded-lg border border-line p-1.5" style={{ background: s.background }}>
      <span className="h-full w-2.5 rounded-[3px]" style={{ background: s.side }} />
      <span className="h-2/3 flex-1 rounded-[3px]" style={{ background: s.tiles }} />
    </span>
  );
}

const LAYOUTS: { value: LayoutMode; label: string }[] = [
  { value: 'modern', label: 'Moderno' },
  { value: 'classic', label: 'Clásico' },
];

export function AppearanceSection({ settings, change }: { settings: Settings; change: Change }) {
  const accent = String(settings.accent ?? '').toUpperCase() || ACCENT_PALETTE[0];
  const layout = layoutModeOf(settings.layoutMode);
  return (
    <div className="flex flex-col gap-6">
      <WindowMiniature theme={settings.theme} layoutMode={layout} accent={accent} />

      <Group title="Tema" description="Elige la superficie preferida">
        <div className="grid grid-cols-4 gap-2" role="radiogroup" aria-label="Tema">
          {THEMES.map((t) => {
            const chosen = settings.theme === t.value;
            return (
              <button
                key={t.value}
                type="button"
                role="radio"
                aria-checked={chosen}
                onClick={() => change('theme', t.value)}
                className={`flex flex-col gap-2 rounded-xl border-2 p-2 text-left transition-colors ${
                  chosen ? 'quarn-accent-border bg-accent/[0.08]' : 'border-line hover:border-tint/[0.2]'
                }`}
              >
                <ThemeSwatch value={t.value} />
                <span className="flex items-center justify-between px-0.5 text-xs font-medium text-fg">
                  {t.label}
                  {chosen && <Check size={13} className="quarn-accent-text" aria-hidden="true" />}
                </span>
              </button>
            );
          })}
        </div>
      </Group>

      <Group title="Color de acento" description="Afecta botones, navegación y resaltados">
        <div className="flex flex-wrap items-center gap-3 px-1" role="radiogroup" aria-label="Color de acento">
          {ACCENT_PALETTE.map((colour) => {
            const chosen = accent === colour;
            return (
              <button
                key={colour}
                type="button"
                role="radio"
                aria-checked={chosen}
                aria-label={`Color ${colour}`}
                title={colour}
                onClick={() => change('accent', colour)}
                className={`h-7 w-7 rounded-full transition-transform duration-150 ${chosen ? 'scale-[1.18]' : 'hover:scale-110'}`}
                style={{
                  background: colour,
                  boxShadow: chosen ? `0 0 0 2px rgb(var(--quarn-c-surface)), 0 0 0 4px ${colour}` : undefined,
                }}
              />
            );
          })}
        </div>
      </Group>

      <Group
        title="Diseño"
        description="Moderno: dock flotante compacto · Clásico: barra lateral completa con texto"
        aside={
          <div className="flex shrink-0 gap-1 rounded-xl border border-line bg-inset p-1" role="radiogroup" aria-label="Diseño">
            {LAYOUTS.map((l) => {
              const chosen = layout === l.value;
              return (
                <button
                  key={l.value}
                  type="button"
                  role="radio"
                  aria-checked={chosen}
                  onClick={() => change('layoutMode', l.value)}
                  className={`relative h-7 rounded-lg px-3.5 text-xs font-semibold transition-colors ${chosen ? 'text-on-accent' : 'text-muted hover:text-ink'}`}
                >
                  {chosen && <AccentPill layoutId="quarn-layout-pill" className="rounded-lg" />}
                  <span className="relative">{l.label}</span>
                </button>
              );
            })}
          </div>
        }
      />

      <div className="flex flex-col gap-2">
        <SwitchRow
          title="Interfaz compacta"
          description="Reduce el espaciado interno en todas las vistas"
          on={settings.compact}
          onChange={(on) => change('compact', on)}
        />
        <SwitchRow
          title="Animaciones estilo Apple"
          description="Transiciones suaves con física de resorte (Motion)"
          on={settings.motion}
          onChange={(on) => change('motion', on)}
        />
      </div>
    </div>
  );
}
