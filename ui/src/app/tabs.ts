import { Compass, Home, Images, Library, Server, Shirt, type LucideIcon } from 'lucide-react';

export type TabId = 'dashboard' | 'library' | 'content' | 'skins' | 'screenshots' | 'servers';

export interface TabDef {
  id: TabId;
  label: string;
  icon: LucideIcon;
}

export const TABS: TabDef[] = [
  { id: 'dashboard', label: 'Centro de quarn', icon: Home },
  { id: 'library', label: 'Biblioteca', icon: Library },
  { id: 'content', label: 'Centro de contenido', icon: Compass },
  { id: 'skins', label: 'Estudio de Skins', icon: Shirt },
  { id: 'screenshots', label: 'Capturas', icon: Images },
  { id: 'servers', label: 'Servidores', icon: Server },
];
