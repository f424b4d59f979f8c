// The skin studio's state: the gallery the back end keeps, the chosen tile (a gallery skin or
// a built-in one), the model and animation of the preview, and the import, delete and apply
// flows, one at a time.
import { useCallback, useEffect, useState } from 'react';
import { api, errorText } from '../../api/client';
import type { Account, SavedSkin } from '../../api/types';
import { openFileDialog } from '../../shell';
import { useLatest } from '../../lib/useLatest';
import { useRequest } from '../../lib/useRequest';
import { useShell } from '../../lib/shellContext';
import { BUILTIN_SKINS, skinModel, type BuiltinSkin, type SkinModel } from './builtins';

export type CollectionTab = 'saved' | 'defaults';
export type SkinAnimation = 'idle' | 'walk' | 'run';

export interface Selection {
  /** Id of the highlighted tile, in either tab. */
  tile: string;
  /** The gallery skin to apply; at most one of this and `builtinName` is set. */
  skinId: string | null;
  /** The built-in skin to download on apply. */
  builtinName: string | null;
  /** The image the preview shows. */
  preview: string;
  model: SkinModel;
}

const STEVE = BUILTIN_SKINS[0];

export function builtinSelection(b: BuiltinSkin): Selection {
  return { tile: b.id, skinId: null, builtinName: b.name, preview: b.textureUrl, model: b.model };
}

export function gallerySelection(skin: SavedSkin): Selection {
  return { tile: skin.id, skinId: skin.id, builtinName: null, preview: skin.dataUrl, model: skinModel(skin.model) };
}

interface StudioInputs {
  inShell: boolean;
  account: Account | null;
  onSkinApplied: (image: string) => void;
}

export function useSkinStudio(inputs: StudioInputs) {
  const { inShell } = inputs;
  const ctx = useLatest(inputs);
  const { notify } = useShell();
  const [gallery, setGallery] = useState<SavedSkin[]>([]);
  const [tab, setTab] = useState<CollectionTab>('saved');
  const [selection, setSelection] = useState<Selection>(() => builtinSelection(STEVE));
  const [animation, setAnimation] = useState<SkinAnimation>('walk');
  // The gallery is listed as soon as the studio opens (inside the shell).
  const [refreshing, setRefreshing] = useState(inShell);
  // The flows read the selection of the moment they run.
  const current = useLatest(selection);
  const flow = useRequest();

  const list = useCallback(() => {
    if (!inShell) return;
    api.skins
      .list()
      .then(
        (skins) => {
          setGallery(skins);
          setSelection((s) => (skins.length > 0 && !s.skinId ? gallerySelection(skins[0]) : s));
        },
        (e) => notify(errorText(e)),
      )
      .finally(() => setRefreshing(false));
  }, [inShell, notify]);
  useEffect(list, [list]);
  const refresh = () => {
    if (!inShell) return;
    setRefreshing(true);
    list();
  };

  /** Runs one import, delete or apply; nothing happens outside the shell or while one runs. */
  const exclusive = async (work: () => Promise<void>) => {
    if (inShell) await flow.run(work, { failed: (text) => notify(text) });
  };

  const addFirst = (skin: SavedSkin) => setGallery((g) => [skin, ...g.filter((s) => s.id !== skin.id)]);

  const importSkin = () =>
    exclusive(async () => {
      const picked = await openFileDialog({
        title: 'Importar skin PNG (64x64 o 64x32)',
        multiple: false,
        filters: [{ name: 'Skin PNG', extensions: ['png'] }],
      });
      const path = typeof picked === 'string' ? picked : Array.isArray(picked) && picked.length === 1 ? picked[0] : null;
      if (!path) return;
      const skin = await api.skins.importLocal(path, '', current.current.model);
      addFirst(skin);
      setSelection(gallerySelection(skin));
      setTab('saved');
      notify(`Skin «${skin.name}» añadida a tu colección.`);
    });

  const deleteSkin = (skin: SavedSkin) =>
    exclusive(async () => {
      await api.skins.remove(skin.id);
      setGallery((g) => g.filter((s) => s.id !== skin.id));
      setSelection((s) => (s.skinId === skin.id ? builtinSelection(STEVE) : s));
      notify(`Skin «${skin.name}» eliminada.`);
    });

  const apply = () => {
    const account = ctx.current.account;
    if (!account) return;
    return exclusive(async () => {
      const { skinId, builtinName, preview, model } = current.current;
      let target = skinId ? { id: skinId, image: preview } : null;
      if (!skinId && builtinName) {
        const skin = await api.skins.downloadDefault(builtinName, model);
        addFirst(skin);
        // The downloaded copy takes the selection; the model and the tab stay as chosen.
        setSelection((s) => ({ ...s, tile: skin.id, skinId: skin.id, builtinName: null, preview: skin.dataUrl }));
        target = { id: skin.id, image: skin.dataUrl };
      }
      if (!target) return;
      const result = await api.skins.apply({ skinId: target.id, accountId: account.id, model });
      ctx.current.onSkinApplied(target.image);
      notify(result.message);
    });
  };

  return {
    gallery,
    tab,
    setTab,
    selection,
    selectGallery: (skin: SavedSkin) => setSelection(gallerySelection(skin)),
    selectBuiltin: (b: BuiltinSkin) => setSelection(builtinSelection(b)),
    setModel: (model: SkinModel) => setSelection((s) => ({ ...s, model })),
    animation,
    setAnimation,
    busy: flow.busy,
    refreshing,
    refresh,
    importSkin,
    deleteSkin,
    apply,
  };
}
