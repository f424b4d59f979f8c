// The tab the user chose, and which visit of the view area that choice is. Every choice of a tab
// other than the current one is a visit of its own, counted in the same update as the tab, so
// its view is always built afresh: two choices handled in one render (a quick round trip through
// another tab) still change the visit where the tab ends up the same, and a view still fading
// out is never handed back with its old state. Choosing the current tab again changes nothing.
import type { TabId } from './tabs';

export interface TabChoice {
  tab: TabId;
  visit: number;
}

export const FIRST_CHOICE: TabChoice = { tab: 'dashboard', visit: 0 };

export function chooseTab(choice: TabChoice, tab: TabId): TabChoice {
  return choice.tab === tab ? choice : { tab, visit: choice.visit + 1 };
}

/** The identity of a visit's view in the view area. */
export function visitKey(choice: TabChoice): string {
  return `${choice.visit}:${choice.tab}`;
}
