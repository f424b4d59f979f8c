import { useEffect, useState } from 'react';
import { api } from '../../api/client';

/** The version shown by the title bar, asked once; `ready` once the back end answered. */
export function useAppVersion(inShell: boolean) {
  const [version, setVersion] = useState({ text: '0.2.0', ready: false });
  useEffect(() => {
    if (!inShell) return;
    api.appVersion().then(
      (text) => setVersion({ text, ready: true }),
      () => {},
    );
  }, [inShell]);
  return version;
}
