// Navigation in two layouts: the floating dock (default) and the classic side bar.
import { ClassicSidebar } from './ClassicSidebar';
import { ModernDock } from './ModernDock';
import type { NavigationProps } from './navigationProps';

export function Navigation(props: NavigationProps) {
  return props.layout === 'classic' ? <ClassicSidebar {...props} /> : <ModernDock {...props} />;
}
