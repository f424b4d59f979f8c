import { describe, expect, it } from 'vitest';
import { chooseTab, FIRST_CHOICE, visitKey } from './tabChoice';
import type { TabId } from './tabs';

// The choices of one update, applied in order as React applies queued updates.
const choose = (...tabs: TabId[]) => tabs.reduce(chooseTab, FIRST_CHOICE);

describe('the tab choice', () => {
  it('gives every choice of another tab a view of its own, also a round trip made in one update', () => {
    const seen = [FIRST_CHOICE, choose('library'), choose('library', 'dashboard'), choose('library', 'dashboard', 'library')];
    expect(seen.map((c) => c.tab)).toEqual(['dashboard', 'library', 'dashboard', 'library']);
    expect(new Set(seen.map(visitKey)).size).toBe(seen.length);
    // the round trip ends on the tab it left from, in a new visit
    const library = choose('library');
    const back = chooseTab(chooseTab(library, 'dashboard'), 'library');
    expect(back.tab).toBe('library');
    expect(visitKey(back)).not.toBe(visitKey(library));
  });

  it('keeps the view of the current tab when that tab is chosen again', () => {
    const library = choose('library');
    expect(chooseTab(library, 'library')).toBe(library);
    expect(chooseTab(FIRST_CHOICE, 'dashboard')).toBe(FIRST_CHOICE);
  });
});
