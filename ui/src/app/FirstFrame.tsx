// The shell as its first render draws it, before any data has arrived: the title bar with
// its placeholders and both navigation layouts (the style sheet shows the one the saved
// settings choose). The build writes its markup into the page itself, so the window paints
// this frame while the page's script is still loading; the app then replaces it in place.
import { renderToStaticMarkup } from 'react-dom/server';
import { MotionProvider } from '../lib/motion';
import { VERSION_PLACEHOLDER } from './hooks/useAppVersion';
import { ClassicSidebar } from './ClassicSidebar';
import { ModernDock } from './ModernDock';
import type { NavigationProps } from './navigationProps';
import { TitleBar } from './TitleBar';

const nothing = () => {};

const NAVIGATION: Omit<NavigationProps, 'layout'> = {
  activeTab: 'dashboard',
  instancesLoaded: false,
  instances: [],
  onSelectTab: nothing,
  onOpenFriends: nothing,
  onOpenSettings: nothing,
};

function FirstFrame() {
  return (
    <MotionProvider motionSetting={false}>
      <div className="quarn-surface relative flex h-full w-full flex-col overflow-hidden" data-first-frame inert aria-hidden="true">
        <TitleBar
          appVersion={{ text: VERSION_PLACEHOLDER, ready: false }}
          accounts={{ loaded: false, accounts: [], active: null, activeSkin: null, select: nothing, remove: nothing }}
          instances={{ loaded: false, instances: [] }}
          gameConsole={{ open: false, errorFlag: false, toggle: nothing }}
          onAddAccount={nothing}
        />
        <div className="relative flex min-h-0 flex-1">
          <div className="contents" data-first-nav="modern">
            <ModernDock layout="modern" {...NAVIGATION} />
          </div>
          <div className="contents" data-first-nav="classic">
            <ClassicSidebar layout="classic" {...NAVIGATION} />
          </div>
          <main className="relative min-w-0 flex-1 overflow-hidden" />
        </div>
      </div>
    </MotionProvider>
  );
}

/** The markup of the first frame, for the page's HTML. */
export function firstFrameMarkup(): string {
  return renderToStaticMarkup(<FirstFrame />);
}
