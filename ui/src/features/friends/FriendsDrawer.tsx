// The friends drawer: a private list of player names kept on this computer, with a form that
// adds one and a way to the settings.
import { useState } from 'react';
import { Check, RefreshCw, Settings as SettingsIcon, Trash2, UserPlus, Users } from 'lucide-react';
import { Drawer } from '../../components/Drawer';
import { LAYER } from '../../components/layers';
import { IconButton } from '../../components/IconButton';
import type { Friend } from '../../lib/settings';
import { withFriend } from './friends';

interface FriendsDrawerProps {
  open: boolean;
  friends: Friend[];
  onChangeFriends: (friends: Friend[]) => void;
  onOpenSettings: () => void;
  onClose: () => void;
}

export function FriendsDrawer({ open, ...rest }: FriendsDrawerProps) {
  return (
    // 288 px wide, at most 90 % of the window, with its corners rounded.
    <Drawer open={open} label="Amigos" width="w-[288px] !max-w-[90vw] rounded-l-2xl" layer={LAYER.friends} onClose={rest.onClose}>
      <FriendsPanel {...rest} />
    </Drawer>
  );
}

// Mounted with the drawer: the form and its text are lost when it closes.
function FriendsPanel({ friends, onChangeFriends, onOpenSettings, onClose }: Omit<FriendsDrawerProps, 'open'>) {
  const [formShown, setFormShown] = useState(false);
  const [text, setText] = useState('');

  const add = () => {
    const next = withFriend(friends, text, crypto.randomUUID(), Date.now());
    if (!next) return;
    onChangeFriends(next);
    setText('');
    setFormShown(false);
  };

  return (
    <>
      <div className="flex items-center gap-2 border-b border-divider py-3.5 pl-4 pr-2.5">
        <Users size={17} className="quarn-accent-text shrink-0" />
        <h2 className="min-w-0 flex-1 truncate text-[15px] font-semibold text-ink">Amigos</h2>
        <IconButton label="Añadir amigo" title="Añadir amigo" aria-expanded={formShown} onClick={() => setFormShown((s) => !s)}>
          <UserPlus size={15} />
        </IconButton>
        <IconButton label="Actualizar" title="Actualizar">
          <RefreshCw size={15} />
        </IconButton>
        <IconButton
          label="Ajustes de amigos"
          title="Ajustes de amigos"
          onClick={() => {
            onClose();
            onOpenSettings();
          }}
        >
          <SettingsIcon size={15} />
        </IconButton>
      </div>

      <div className="min-h-0 flex-1 overflow-y-auto p-3">
        {formShown && (
          <form
            className="mb-3 flex gap-2"
            onSubmit={(e) => {
              e.preventDefault();
              add();
            }}
          >
            <input
              className="sk-input min-w-0 flex-1 !py-2"
              autoFocus
              required
              maxLength={16}
              pattern="[A-Za-z0-9_]{3,16}"
              spellCheck={false}
              value={text}
              onChange={(e) => setText(e.target.value)}
              placeholder="Nombre de jugador..."
              aria-label="Nombre de jugador"
            />
            <button type="submit" className="sk-btn-primary h-[38px] w-[38px] shrink-0 !p-0" aria-label="Guardar amigo" title="Guardar amigo">
              <Check size={16} />
            </button>
          </form>
        )}

        {friends.length === 0 ? (
          <p className="px-2 py-6 text-center text-[12px] leading-relaxed text-muted" data-empty>
            Aún no tienes amigos. Usa el botón Añadir amigo para guardar un contacto.
          </p>
        ) : (
          <ul className="flex flex-col gap-1" data-friend-list>
            {friends.map((f) => (
              <li key={f.id} className="group flex items-center gap-3 rounded-xl px-2 py-2 transition-colors hover:bg-tint/[0.05]" data-friend={f.username}>
                <span className="quarn-accent-soft quarn-accent-text flex h-9 w-9 shrink-0 items-center justify-center rounded-lg text-[14px] font-bold">
                  {f.username.charAt(0).toUpperCase()}
                </span>
                <div className="min-w-0 flex-1">
                  <p className="truncate text-[13px] font-semibold text-ink" title={f.username}>
                    {f.username}
                  </p>
                  <p className="text-[11px] text-muted">Guardado localmente</p>
                </div>
                <IconButton
                  label={`Eliminar ${f.username}`}
                  title="Eliminar amigo"
                  onClick={() => onChangeFriends(friends.filter((x) => x.id !== f.id))}
                  colours="text-muted opacity-0 transition focus-visible:opacity-100 group-hover:opacity-100 hover:bg-rose-600 hover:text-white"
                >
                  <Trash2 size={14} />
                </IconButton>
              </li>
            ))}
          </ul>
        )}
      </div>
    </>
  );
}
