// The page's side of the bridge against what the back end declares. The build writes the
// back end's declarations (tools/bridge_contract.cpp: every command's argument keys, every
// record's fields) to build/bridge_contract.json; here the page's record types (types.ts) and
// the view tests' canned answers are held to it, so that a field renamed or given another basic
// type (or null) on either side fails.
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

// ---- basic types: what a field's value is on the wire, on either side ---------------------

// A basic type is 'string', 'number', 'boolean', 'any', 'object <Record>', 'map<basic type>'
// or '<basic type>[]'.

/** The contract's type of a field: "integer" -> 'number', "enum" -> 'string', "Account[]" -> 'object Account[]'. */
function contractBasic(type: string): string {
  if (type.endsWith('[]')) return `${contractBasic(type.slice(0, -2))}[]`;
  if (type === 'integer' || type === 'number') return 'number';
  if (type === 'string' || type === 'enum') return 'string';
  if (type === 'boolean' || type === 'any') return type;
  const map = /^map<(.+)>$/.exec(type);
  if (map) return `map<${contractBasic(map[1])}>`;
  if (type in contract.records) return `object ${type}`;
  throw new Error(`bridge_contract.json: a type this check does not read: ${type}`);
}

/** The page's type of a field, null left out; every member of a union must be of one basic type. */
function pageBasic(type: string, at: string): string {
  const kinds = new Set(
    unionMembers(type)
      .filter((m) => m !== 'null')
      .map((m): string => {
        if (/^'[^']*'$/.test(m) || m === 'string') return 'string';
        if (m === 'number' || m === 'boolean') return m;
        if (m === 'unknown' || m === 'any') return 'any';
        const map = /^Record<string, (.+)>$/.exec(m);
        if (map) return `map<${pageBasic(map[1], at)}>`;
        const list = /^(\w+)\[\]$/.exec(m);
        if (list) return `${pageBasic(list[1], at)}[]`;
        if (page.interfaces.has(m)) return `object ${m}`;
        throw new Error(`types.ts: ${at} has a type this check does not read: ${m}`);
      }),
  );
  if (kinds.size !== 1) throw new Error(`types.ts: ${at} mixes basic types: ${[...kinds].join(', ')}`);
  return [...kinds][0];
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

  it.each(records)('%s: null on both sides or on neither, and closed where it is closed', (name, fields) => {
    const byKey = new Map((page.interfaces.get(name) ?? []).map((f) => [f.key, f]));
    for (const field of fields) {
      const pageField = byKey.get(field.key);
      if (!pageField) continue; // reported by the test above
      if (field.presence === 'required' && !field.nullable) expect(pageField.optional, `${name}.${field.key} is always there`).toBe(false);
      // a list of closed texts is read as its elements: "LoaderName[]" -> LoaderName
      const members = unionMembers(pageField.type.replace(/^(\w+)\[\]$/, '$1'));
      expect(members.includes('null'), `${name}.${field.key} may be null on both sides or on neither`).toBe(field.nullable);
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

  it.each(records)('%s: each field of the same basic type on both sides', (name, fields) => {
    const byKey = new Map((page.interfaces.get(name) ?? []).map((f) => [f.key, f]));
    for (const field of fields) {
      const pageField = byKey.get(field.key);
      if (!pageField) continue; // reported by the first test
      const expected = contractBasic(field.type);
      if (expected === 'any') continue; // a value of a codec of its own: any type on the page
      expect(pageBasic(pageField.type, `${name}.${field.key}`), `${name}.${field.key}`).toBe(expected);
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
