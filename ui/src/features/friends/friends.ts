// The friends list kept in local storage: player names only, never sent anywhere.
import type { Friend } from '../../lib/settings';

/**
 * The list with `text` added at its end, or null when nothing is to be added: a name shorter
 * than 3 characters once trimmed, or one already listed (ignoring letter case).
 */
export function withFriend(list: Friend[], text: string, id: string, now: number): Friend[] | null {
  const username = text.trim();
  if (username.length < 3) return null;
  const lower = username.toLowerCase();
  if (list.some((f) => f.username.toLowerCase() === lower)) return null;
  return [...list, { id, username, addedAt: now }];
}
