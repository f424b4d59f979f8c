import * as tex from './blockTextures';

export interface BlockDef {
  value: string;
  label: string;
  top: string;
  side: string;
  tintTop?: boolean;
}

export const BLOCKS: BlockDef[] = [
  { value: 'block:oak_planks', label: 'Tablones de roble', top: tex.oakPlanks, side: tex.oakPlanks },
  { value: 'block:grass', label: 'Bloque de césped', top: tex.grassTop, side: tex.grassSide, tintTop: true },
  { value: 'block:crafting_table', label: 'Mesa de crafteo', top: tex.craftingTableTop, side: tex.craftingTableSide },
  { value: 'block:diamond', label: 'Bloque de diamante', top: tex.diamond, side: tex.diamond },
  { value: 'block:obsidian', label: 'Obsidiana', top: tex.obsidian, side: tex.obsidian },
  { value: 'block:stone', label: 'Piedra', top: tex.stone, side: tex.stone },
  { value: 'block:dirt', label: 'Tierra', top: tex.dirt, side: tex.dirt },
  { value: 'block:bricks', label: 'Ladrillos', top: tex.bricks, side: tex.bricks },
];

export const DEFAULT_BLOCK = BLOCKS[0];

// Older records stored an emoji as the icon; each maps to the block it stood for.
const EMOJI_BLOCKS: Record<string, string> = {
  '🪵': 'block:oak_planks',
  '🌿': 'block:grass',
  '🍄': 'block:grass',
  '🧱': 'block:bricks',
  '🏰': 'block:bricks',
  '💎': 'block:diamond',
  '🌑': 'block:obsidian',
  '🌋': 'block:obsidian',
  '🪐': 'block:obsidian',
  '⛏️': 'block:stone',
};

export function resolveBlock(icon: string | null | undefined): BlockDef {
  const value = icon == null ? '' : EMOJI_BLOCKS[icon] ?? icon;
  return BLOCKS.find((b) => b.value === value) ?? DEFAULT_BLOCK;
}
