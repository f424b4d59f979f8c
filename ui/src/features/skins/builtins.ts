// The eight skins every player can pick without a file, with the textures the page shows
// and the back end downloads when one of them is applied.
import { SKIN_ASSET_BASE } from '../../lib/skins';

export type SkinModel = 'classic' | 'slim';

export interface BuiltinSkin {
  id: string;
  name: string;
  model: SkinModel;
  textureUrl: string;
}

const TABLE: [string, SkinModel][] = [
  ['Steve', 'classic'],
  ['Alex', 'slim'],
  ['Zuri', 'classic'],
  ['Sunny', 'classic'],
  ['Noor', 'slim'],
  ['Makena', 'slim'],
  ['Kai', 'classic'],
  ['Efe', 'slim'],
];

export const BUILTIN_SKINS: BuiltinSkin[] = TABLE.map(([name, model]) => ({
  id: `default-${name.toLowerCase()}`,
  name,
  model,
  textureUrl: `${SKIN_ASSET_BASE}${model === 'slim' ? 'slim' : 'wide'}/${name.toLowerCase()}.png`,
}));

/** A stored model text as the viewer and the commands take it: anything but "slim" is classic. */
export function skinModel(model: string | null | undefined): SkinModel {
  return model === 'slim' ? 'slim' : 'classic';
}
