import { useEffect, useState } from 'react';
import { api } from '../../api/client';

/** The version the title bar shows until the back end answered. */
export const VERSION_PLACEHOLDER = '0.2.0';

/** The version shown by the title bar, asked once; `ready` once the back end answered. */
export function useAppVersion(inShell: boolean) {
  const [version, setVersion] = useState({ text: VERSION_PLACEHOLDER, ready: false });
  useEffect(() => {
    if (!inShell) return;
    api.appVersion().then(
      (text) => setVersion({ text, ready: true }),
      () => {},
    );
  }, [inShell]);
  return version;
}
