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

  // The id is the time of creation in milliseconds; should that id be taken already (two
  // groups in one millisecond, or a clock set back), the next free millisecond is used, so
  // that ticking or deleting one group never touches another.
  const create = (name: string, itemId: string | null) =>
    setGroups((list) => {
      const taken = new Set(list.map((g) => g.id));
      let time = Date.now();
      while (taken.has(`grp-${time}`)) time++;
      return [{ id: `grp-${time}`, name, itemIds: itemId ? [itemId] : [] }, ...list];
    });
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
