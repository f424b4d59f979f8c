// The user's groups of screenshots, kept only in local storage: read once when the view opens,
// and written whole after that and after every change (a store that refuses is ignored).
import { useEffect, useState } from 'react';
import { GROUPS_KEY, readGroups, type ScreenshotGroup } from './gallery';

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function useScreenshotGroups() {
  const [groups, setGroups] = useState<ScreenshotGroup[]>(() => readGroups(storage()));

  // Also right after the first read, so that invalid stored elements are cleaned away.
  useEffect(() => {
    try {
      storage()?.setItem(GROUPS_KEY, JSON.stringify(groups));
    } catch {
      // the groups stay in memory until the view is left
    }
  }, [groups]);

  const create = (name: string, itemId: string | null): ScreenshotGroup => {
    const group = { id: `grp-${Date.now()}`, name, itemIds: itemId ? [itemId] : [] };
    setGroups((list) => [group, ...list]);
    return group;
  };
  const toggle = (groupId: string, itemId: string) =>
    setGroups((list) =>
      list.map((g) =>
        g.id !== groupId ? g : { ...g, itemIds: g.itemIds.includes(itemId) ? g.itemIds.filter((x) => x !== itemId) : [...g.itemIds, itemId] },
      ),
    );
  const removeGroup = (groupId: string) => setGroups((list) => list.filter((g) => g.id !== groupId));
  /** Forgets a deleted picture in every group. */
  const forget = (itemId: string) =>
    setGroups((list) => (list.some((g) => g.itemIds.includes(itemId)) ? list.map((g) => ({ ...g, itemIds: g.itemIds.filter((x) => x !== itemId) })) : list));

  return { groups, create, toggle, removeGroup, forget };
}
