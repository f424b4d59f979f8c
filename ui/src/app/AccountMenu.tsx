// The title bar's account switcher: the active account's face and name, and a menu of the
// saved accounts to choose, remove or add one. The menu hangs below the title bar in a layer
// of its own, so that it opens over a drawer too.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { AnimatePresence, motion } from 'motion/react';
import { Check, ChevronDown, Plus, X } from 'lucide-react';
import type { Account } from '../api/types';
import { Avatar } from '../components/Avatar';
import { LAYER } from '../components/layers';
import { ShellPortal } from '../components/ShellPortal';
import { instant, useReducedMotionFlag } from '../lib/motion';
import { useEscapeKey } from '../lib/useEscapeKey';

interface AccountMenuProps {
  /** False until the accounts store answered: the button shows no account until then. */
  loaded: boolean;
  accounts: Account[];
  active: Account | null;
  activeSkin: string | null;
  onSelect: (id: string) => void;
  onRemove: (id: string) => void;
  onAdd: () => void;
}

const ITEMS = '[role="menuitemradio"], [role="menuitem"]';

function menuItems(menu: HTMLElement | null): HTMLElement[] {
  return menu ? Array.from(menu.querySelectorAll<HTMLElement>(ITEMS)) : [];
}

interface Place {
  top: number;
  right: number;
}

// Where the open menu lies: 8 px below the button, its right edge on the button's.
function placeBelow(button: HTMLElement | null): Place {
  const r = button?.getBoundingClientRect();
  return r ? { top: r.bottom + 8, right: document.documentElement.clientWidth - r.right } : { top: 56, right: 0 };
}

export function AccountMenu({ loaded, accounts, active, activeSkin, onSelect, onRemove, onAdd }: AccountMenuProps) {
  const [open, setOpen] = useState(false);
  // After a removal the next row slides under the pointer: its remove button stays hidden
  // and swallows pointer presses until the pointer has left the list.
  const [removalArmed, setRemovalArmed] = useState(true);
  const reduced = useReducedMotionFlag();
  const wrapper = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<Place>({ top: 56, right: 0 });
  useEscapeKey(open, () => {
    setOpen(false);
    trigger.current?.focus({ preventScroll: true });
  });

  useEffect(() => {
    if (!open) return;
    const onPress = (e: PointerEvent) => {
      const target = e.target as Node;
      if (!wrapper.current?.contains(target) && !menu.current?.contains(target)) setOpen(false);
    };
    window.addEventListener('pointerdown', onPress, true);
    // The menu takes the focus on the active account, else on its first entry.
    const items = menuItems(menu.current);
    (items.find((i) => i.getAttribute('aria-checked') === 'true') ?? items[0])?.focus({ preventScroll: true });
    return () => window.removeEventListener('pointerdown', onPress, true);
  }, [open]);

  // the menu follows its button while the window changes size
  useEffect(() => {
    if (!open) return;
    const follow = () => setPlace(placeBelow(wrapper.current));
    window.addEventListener('resize', follow);
    return () => window.removeEventListener('resize', follow);
  }, [open]);

  const toggle = () => {
    setRemovalArmed(true);
    setPlace(placeBelow(wrapper.current));
    setOpen((o) => !o);
  };
  const choose = (id: string) => {
    onSelect(id);
    setOpen(false);
  };
  const remove = (id: string, byPointer: boolean, index: number) => {
    if (byPointer && !removalArmed) return;
    onRemove(id);
    if (byPointer) setRemovalArmed(false);
    // The focus goes to the row that takes the removed one's place, never to its remove button.
    const rows = menuItems(menu.current).filter((i) => i.getAttribute('role') === 'menuitemradio');
    (rows[index + 1] ?? rows[index - 1] ?? menuItems(menu.current).slice(-1)[0])?.focus({ preventScroll: true });
  };
  // Up and down move through the entries (wrapping round), Home and End to the ends.
  const onMenuKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const items = menuItems(menu.current);
    if (items.length === 0) return;
    const at = items.findIndex((i) => i === document.activeElement || i.contains(document.activeElement));
    const next =
      e.key === 'ArrowDown' ? (at + 1) % items.length
      : e.key === 'ArrowUp' ? (at <= 0 ? items.length - 1 : at - 1)
      : e.key === 'Home' ? 0
      : e.key === 'End' ? items.length - 1
      : null;
    if (next === null) return;
    e.preventDefault();
    items[next].focus();
  };
  const dot = !active ? 'bg-slate-500' : active.kind === 'microsoft' ? 'bg-emerald-400' : 'bg-amber-400';
  return (
    <div ref={wrapper} className="relative">
      <button
        ref={trigger}
        type="button"
        aria-label="Selector de cuenta"
        aria-expanded={open}
        aria-haspopup="menu"
        onClick={toggle}
        className="flex h-8 items-center gap-2 rounded-lg px-1.5 text-soft transition-colors hover:bg-tint/[0.07] hover:text-ink"
      >
        <span className={`relative ${loaded ? '' : 'invisible'}`} data-account-face>
          <Avatar skin={active ? activeSkin : null} username={active?.username} size={24} />
          <span data-account-dot className={`absolute -bottom-0.5 -right-0.5 h-2.5 w-2.5 rounded-full ring-2 ring-surface ${dot}`} />
        </span>
        <span className="hidden max-w-[110px] truncate text-xs font-medium md:inline">
          {loaded ? (active ? active.username : 'Iniciar sesión') : ''}
        </span>
        <ChevronDown size={14} className={`text-muted transition-transform ${open ? 'rotate-180' : ''}`} />
      </button>
      <AnimatePresence>
        {open && (
          <ShellPortal key="menu">
            <motion.div
              ref={menu}
              role="menu"
              aria-label="Cuentas conectadas"
              onKeyDown={onMenuKey}
              initial={reduced ? { opacity: 0 } : { opacity: 0, y: -6, scale: 0.97 }}
              animate={{ opacity: 1, y: 0, scale: 1 }}
              exit={reduced ? { opacity: 0, transition: instant } : { opacity: 0, y: -4, scale: 0.98, transition: { duration: 0.12 } }}
              transition={reduced ? instant : undefined}
              style={{ transformOrigin: 'top right', top: place.top, right: place.right }}
              className={`fixed ${LAYER.accountMenu} w-64 overflow-hidden rounded-2xl border border-line bg-surface/95 p-2 text-fg shadow-[0_24px_60px_-20px_rgba(0,0,0,0.6)] backdrop-blur-xl`}
            >
              <p className="px-2 pb-1.5 pt-1 text-[10px] font-semibold uppercase tracking-[0.14em] text-subtle">Cuentas conectadas</p>
              <div className="-mx-1 max-h-[216px] overflow-y-auto p-1" data-account-list onPointerLeave={() => setRemovalArmed(true)}>
                {accounts.length === 0 ? (
                  <p className="px-2 py-3 text-xs text-muted">Aún no tienes cuentas guardadas.</p>
                ) : (
                  accounts.map((a, index) => {
                    const isActive = active?.id === a.id;
                    return (
                      <div
                        key={a.id}
                        role="menuitemradio"
                        aria-checked={isActive}
                        tabIndex={0}
                        data-account-row={a.id}
                        onClick={() => choose(a.id)}
                        onKeyDown={(e) => {
                          if (e.key === 'Enter' || e.key === ' ') {
                            e.preventDefault();
                            choose(a.id);
                          }
                        }}
                        className={`group flex cursor-pointer items-center gap-2.5 rounded-xl border px-2 py-1.5 outline-none transition-colors focus-visible:outline focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent ${
                          isActive ? 'quarn-accent-soft' : 'border-transparent hover:bg-tint/[0.05]'
                        }`}
                      >
                        <Avatar skin={isActive ? activeSkin : null} username={a.username} size={28} />
                        <span className="min-w-0 flex-1">
                          <span className="block truncate text-xs font-semibold text-ink">{a.username}</span>
                          <span className="block text-[10px] text-muted">{a.kind === 'microsoft' ? 'Oficial Microsoft' : 'Modo Local'}</span>
                        </span>
                        {isActive && <Check size={14} className="quarn-accent-text shrink-0" />}
                        <button
                          type="button"
                          title={`Quitar ${a.username}`}
                          aria-label={`Quitar ${a.username}`}
                          data-armed={removalArmed ? 'true' : 'false'}
                          onClick={(e) => {
                            e.stopPropagation();
                            remove(a.id, e.detail > 0, index);
                          }}
                          // Enter and Space press this button, not the row around it.
                          onKeyDown={(e) => {
                            if (e.key === 'Enter' || e.key === ' ') e.stopPropagation();
                          }}
                          className={`shrink-0 rounded-md p-1 text-muted opacity-0 transition hover:bg-error/15 hover:text-error focus-visible:opacity-100 ${
                            removalArmed ? 'group-hover:opacity-100' : 'cursor-default'
                          }`}
                        >
                          <X size={12} />
                        </button>
                      </div>
                    );
                  })
                )}
              </div>
              <div className="mt-2 border-t border-divider pt-2">
                <button
                  type="button"
                  role="menuitem"
                  className="sk-btn-primary w-full"
                  onClick={() => {
                    setOpen(false);
                    onAdd();
                  }}
                >
                  <Plus size={14} />
                  Añadir cuenta
                </button>
              </div>
            </motion.div>
          </ShellPortal>
        )}
      </AnimatePresence>
    </div>
  );
}
