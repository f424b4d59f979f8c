// The page's side of the bridge against what the back end declares. The build writes the
// back end's declarations (tools/bridge_contract.cpp: every command's argument keys, every
// record's fields) to build/bridge_contract.json; here the page's record types (types.ts) and
// the view tests' canned answers are held to it, so that a field renamed on either side fails.
// The command client's argument objects are held to it in client.test.ts.
import contractText from '../../../build/bridge_contract.json?raw';
import typesSource from './types.ts?raw';
import { describe, expect, it } from 'vitest';

interface ContractField {
  key: string;
  presence: 'required' | 'optional' | 'defaulted';
  type: string;
  nullable: boolean;
  values?: string[];
}

interface Contract {
  commands: Record<string, { key: string; required: boolean; type?: string }[]>;
  records: Record<string, ContractField[]>;
}

const contract = JSON.parse(contractText) as Contract;

// ---- the page's types, as types.ts writes them -------------------------------------------

interface PageField {
  key: string;
  optional: boolean;
  type: string;
}

/** The interfaces and type aliases of types.ts: `export interface X { key?: type; }`, `export type X = …;`. */
function pageTypes(source: string) {
  const interfaces = new Map<string, PageField[]>();
  for (const [, name, body] of source.matchAll(/^export interface (\w+) \{\n([\s\S]*?)^\}/gm)) {
    const fields: PageField[] = [];
    for (const line of body.split('\n')) {
      const text = line.trim();
      if (text === '' || text.startsWith('//') || text.startsWith('/*') || text.startsWith('*')) continue;
      const m = /^(\w+)(\?)?: (.+);$/.exec(text);
      if (!m) throw new Error(`types.ts: a member of ${name} this check does not read: ${text}`);
      fields.push({ key: m[1], optional: m[2] === '?', type: m[3] });
    }
    interfaces.set(name, fields);
  }
  const aliases = new Map<string, string>();
  for (const [, name, type] of source.matchAll(/^export type (\w+) = (.+);$/gm)) aliases.set(name, type);
  return { interfaces, aliases };
}

const page = pageTypes(typesSource);

/** The members of a union type, aliases written out: "LoaderName | null" -> ["'Vanilla'", …, "null"]. */
function unionMembers(type: string): string[] {
  return type
    .split('|')
    .map((t) => t.trim())
    .flatMap((t) => (page.aliases.has(t) ? unionMembers(page.aliases.get(t)!) : [t]));
}

// Texts the page keeps in a closed set of the back end's that the back end never sends.
const pageOwnValues: Record<string, string[]> = {
  // an install the page asked for whose first event has not come yet
  'InstallProgressPayload.status': ['queued'],
};

describe('the page types against the records the back end declares', () => {
  const records = Object.entries(contract.records);

  it('reads a contract with the records and the commands in it', () => {
    expect(records.length).toBeGreaterThan(20);
    expect(Object.keys(contract.commands)).toHaveLength(57);
  });

  it.each(records)('%s has the same fields on the page', (name, fields) => {
    const pageFields = page.interfaces.get(name);
    expect(pageFields, `types.ts has no interface ${name}`).toBeDefined();
    expect(pageFields!.map((f) => f.key).sort()).toEqual(fields.map((f) => f.key).sort());
  });

  it.each(records)('%s: null where the back end may write null, and closed where it is closed', (name, fields) => {
    const byKey = new Map((page.interfaces.get(name) ?? []).map((f) => [f.key, f]));
    for (const field of fields) {
      const pageField = byKey.get(field.key);
      if (!pageField) continue; // reported by the test above
      if (field.presence === 'required' && !field.nullable) expect(pageField.optional, `${name}.${field.key} is always there`).toBe(false);
      // a list of closed texts is read as its elements: "LoaderName[]" -> LoaderName
      const members = unionMembers(pageField.type.replace(/^(\w+)\[\]$/, '$1'));
      if (field.nullable) expect(members, `${name}.${field.key} may be null`).toContain('null');
      if (field.values) {
        const own = pageOwnValues[`${name}.${field.key}`] ?? [];
        const named = members.filter((m) => m !== 'null');
        expect(named, `${name}.${field.key} keeps the page's own texts`).toEqual(expect.arrayContaining(own.map((v) => `'${v}'`)));
        expect(
          named.filter((m) => !own.includes(m.slice(1, -1))),
          `${name}.${field.key} is one of the back end's names`,
        ).toEqual(field.values.map((v) => `'${v}'`));
      }
    }
  });
});

// ---- the canned answers of the view tests -------------------------------------------------

/** Where a canned value strays from the record: unknown keys, missing required ones, nested alike. */
function strays(value: unknown, record: string, at = record): string[] {
  const fields = contract.records[record];
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return [`${at} is not an object`];
  const object = value as Record<string, unknown>;
  const known = new Set(fields.map((f) => f.key));
  const out = Object.keys(object).filter((k) => !known.has(k)).map((k) => `${at}.${k} is not a field of ${record}`);
  for (const field of fields) {
    const v = object[field.key];
    if (v === undefined) {
      if (field.presence === 'required') out.push(`${at}.${field.key} is missing`);
      continue;
    }
    if (v === null) continue;
    const element = field.type.replace(/\[\]$/, '');
    if (!(element in contract.records)) continue;
    const items = field.type.endsWith('[]') ? (v as unknown[]) : [v];
    items.forEach((item, i) => out.push(...strays(item, element, `${at}.${field.key}${field.type.endsWith('[]') ? `[${i}]` : ''}`)));
  }
  return out;
}

describe('the view tests canned answers against the same records', () => {
  it('have exactly the fields of the records they stand for', async () => {
    const root = new URL('../../../', import.meta.url).href;
    const harness = await import(/* @vite-ignore */ `${root}tests/e2e/views/harness.mjs`);
    const content = await import(/* @vite-ignore */ `${root}tests/e2e/views/content_fixtures.mjs`);
    const views = await import(/* @vite-ignore */ `${root}tests/e2e/views/views.mjs`);
    const settings = await import(/* @vite-ignore */ `${root}tests/e2e/views/settings.mjs`);
    const startup = harness.startupResponses();
    const canned: [unknown, string][] = [
      [harness.instance(), 'Instance'],
      [harness.offlineAccount, 'Account'],
      [harness.msAccount, 'Account'],
      [startup.list_accounts.ok, 'AccountsStore'],
      [startup.detect_java_installations.ok, 'JavaStatus'],
      [settings.JAVA, 'JavaStatus'],
      [content.hit(), 'CatalogueHit'],
      [{ hits: content.modrinthHits(), total_hits: 12 }, 'CatalogueSearchPage'],
      [{ hits: content.curseForgeHits(), total_hits: 12 }, 'CatalogueSearchPage'],
      [content.versionEntry(), 'ContentVersionEntry'],
      ...content.modpackVersions(3).map((v: unknown) => [v, 'ContentVersionEntry'] as [unknown, string]),
      [content.compatibility(), 'ProjectCompatibility'],
      [content.minecraftVersions(2)[0], 'MinecraftVersionEntry'],
      [views.progress('i1', 'installing'), 'InstallProgressPayload'],
    ];
    expect(canned.flatMap(([value, record]) => strays(value, record))).toEqual([]);
  }, 60_000); // the harness loads the browser driver's package, slow on a busy machine
});
