import type { Instance } from '../api/types';
import type { LayoutMode } from '../lib/settings';
import type { TabId } from './tabs';

export interface NavigationProps {
  layout: LayoutMode;
  activeTab: TabId;
  /** False until the first instance list answered: no recent entries until then. */
  instancesLoaded: boolean;
  instances: Instance[];
  onSelectTab: (id: TabId) => void;
  onOpenFriends: () => void;
  onOpenSettings: () => void;
}
