// Built-in skin textures come from a public copy of the game's 1.21.4 assets.
export const SKIN_ASSET_BASE =
  'https://raw.githubusercontent.com/InventivetalentDev/minecraft-assets/1.21.4/assets/minecraft/textures/entity/player/';

export const STEVE_TEXTURE_URL = `${SKIN_ASSET_BASE}wide/steve.png`;
