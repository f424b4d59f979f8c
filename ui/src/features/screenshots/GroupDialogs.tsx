// The two dialogs of the user's groups: naming a new group, and ticking the groups that hold a
// picture.
import { useEffect, useRef, useState } from 'react';
import { Check, Plus } from 'lucide-react';
import type { ScreenshotEntry } from '../../api/types';
import { Modal } from '../../components/Modal';
import type { ScreenshotGroup } from './gallery';

export function NewGroupDialog({ open, onCancel, onCreate }: { open: boolean; onCancel: () => void; onCreate: (name: string) => void }) {
  return (
    <Modal open={open} title="Nuevo grupo de capturas" subtitle="Organiza tus mejores momentos en colecciones" onClose={onCancel}>
      <NewGroupForm onCancel={onCancel} onCreate={onCreate} />
    </Modal>
  );
}

// Mounted with the dialog, so the field starts empty each time it opens.
function NewGroupForm({ onCancel, onCreate }: { onCancel: () => void; onCreate: (name: string) => void }) {
  const [name, setName] = useState('');
  const field = useRef<HTMLInputElement>(null);
  // After the dialog frame has taken the focus for itself.
  useEffect(() => {
    const frame = requestAnimationFrame(() => field.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, []);
  return (
    <form
      className="flex flex-col gap-4 px-5 py-5"
      onSubmit={(e) => {
        e.preventDefault();
        const trimmed = name.trim();
        if (trimmed) onCreate(trimmed);
      }}
    >
      <label className="flex flex-col gap-2 text-[12px] font-semibold text-soft">
        Nombre del grupo
        <input
          ref={field}
          className="sk-input font-normal"
          required
          maxLength={50}
          value={name}
          onChange={(e) => setName(e.target.value)}
          placeholder="Ej. Mundo Survival, Construcciones, Shaders..."
        />
      </label>
      <div className="flex justify-end gap-2">
        <button type="button" className="sk-btn-secondary" onClick={onCancel}>
          Cancelar
        </button>
        <button type="submit" className="sk-btn-primary" disabled={name.trim() === ''}>
          Crear grupo
        </button>
      </div>
    </form>
  );
}

interface AddToGroupProps {
  target: ScreenshotEntry | null;
  hidden: boolean;
  groups: ScreenshotGroup[];
  onToggle: (groupId: string, itemId: string) => void;
  onNewGroup: () => void;
  onDone: () => void;
}

export function AddToGroupDialog({ target, hidden, groups, onToggle, onNewGroup, onDone }: AddToGroupProps) {
  return (
    <Modal open={target !== null && !hidden} title="Añadir a un grupo" subtitle={target?.fileName} onClose={onDone}>
      {target && (
        <div className="flex flex-col gap-4 px-5 py-5">
          {groups.length === 0 ? (
            <p className="rounded-xl border border-dashed border-tint/[0.16] px-4 py-4 text-[12px] leading-relaxed text-muted">
              Todavía no has creado ningún grupo. Crea uno para organizar tus capturas.
            </p>
          ) : (
            <ul className="flex max-h-[280px] flex-col gap-1.5 overflow-y-auto" data-group-list>
              {groups.map((g) => {
                const inside = g.itemIds.includes(target.id);
                return (
                  <li key={g.id}>
                    <label className="flex cursor-pointer items-center gap-3 rounded-xl border border-line bg-inset/60 px-3.5 py-2.5 text-[13px] text-fg transition-colors hover:border-accent/40">
                      <input type="checkbox" className="peer sr-only" checked={inside} onChange={() => onToggle(g.id, target.id)} />
                      <span
                        aria-hidden="true"
                        className={`flex h-5 w-5 shrink-0 items-center justify-center rounded-md border peer-focus-visible:outline peer-focus-visible:outline-2 peer-focus-visible:outline-offset-2 peer-focus-visible:outline-accent ${
                          inside ? 'quarn-accent-bg border-transparent' : 'border-tint/[0.25]'
                        }`}
                      >
                        {inside && <Check size={13} strokeWidth={3} />}
                      </span>
                      <span className="min-w-0 flex-1 truncate">{g.name}</span>
                    </label>
                  </li>
                );
              })}
            </ul>
          )}
          <div className="flex justify-between gap-2">
            <button type="button" className="sk-btn-secondary" onClick={onNewGroup}>
              <Plus size={14} />
              Crear nuevo grupo
            </button>
            <button type="button" className="sk-btn-primary" onClick={onDone}>
              Listo
            </button>
          </div>
        </div>
      )}
    </Modal>
  );
}
