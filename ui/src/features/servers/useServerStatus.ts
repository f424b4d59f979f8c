// The live state of the saved servers: every entry is pinged at once, and the status map is
// replaced when all have answered. Refreshes are numbered: one that ends after a newer one has
// started is dropped, so the latest list decides what is shown and the refreshing flag ends
// only with the latest refresh.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../api/client';
import type { ServerStatus } from '../../api/types';
import type { SavedServer } from '../../lib/settings';
import { useLatest } from '../../lib/useLatest';

export const OFFLINE: ServerStatus = { online: false, players: null, maxPlayers: null, latency: null };

function ping(address: string): Promise<ServerStatus> {
  return api.servers.ping(address).then(
    (s) => (s && typeof s === 'object' ? s : OFFLINE),
    () => OFFLINE,
  );
}

export function useServerStatus(servers: SavedServer[], inShell: boolean) {
  const current = useLatest(servers);
  const [statuses, setStatuses] = useState<Record<string, ServerStatus>>({});
  const [refreshing, setRefreshing] = useState(false);
  const latest = useRef(0);

  const run = useCallback(
    (entries: SavedServer[]) => {
      if (!inShell || entries.length === 0) return;
      const serial = ++latest.current;
      setRefreshing(true);
      Promise.all(entries.map((s) => ping(s.address))).then((answers) => {
        if (serial !== latest.current) return;
        setStatuses(Object.fromEntries(entries.map((s, i) => [s.id, answers[i]])));
        setRefreshing(false);
      });
    },
    [inShell],
  );

  // On opening and whenever an entry is added or removed; answers after leaving are dropped.
  const count = servers.length;
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- only the flag is set now; the pings answer later
    run(current.current);
  }, [count, run, current]);
  useEffect(
    () => () => {
      latest.current = -1;
    },
    [],
  );

  return { statuses, refreshing, refresh: () => run(servers) };
}
