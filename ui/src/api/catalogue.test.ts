import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { catalogueOf, type CatalogueClient, type Source } from './catalogue';

let calls: { command: string; args: Record<string, unknown> }[];

beforeEach(() => {
  calls = [];
  (globalThis as { window?: unknown }).window = {
    __QUARN_IPC__: {
      invoke: (command: string, args: Record<string, unknown>) => {
        calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
        return Promise.resolve(null);
      },
      listen: () => Promise.resolve(() => {}),
    },
  };
});

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

const query = { query: 'sodium', projectType: 'mod', version: '1.21.1', loader: 'fabric', offset: 0, limit: 12 };

// [source, command, operation, exact argument object]: the card's id is text, CurseForge's commands take numbers
const cases: [Source, string, (c: CatalogueClient) => Promise<unknown>, Record<string, unknown>][] = [
  ['modrinth', 'search_modrinth', (c) => c.search(query), { query }],
  ['curseforge', 'search_curseforge', (c) => c.search(query), { query }],
  ['modrinth', 'list_modrinth_versions', (c) => c.versions('AANobbMI'), { projectId: 'AANobbMI' }],
  ['curseforge', 'list_curseforge_versions', (c) => c.versions('394468'), { projectId: 394468 }],
  ['modrinth', 'inspect_modrinth_project', (c) => c.inspect('AANobbMI'), { projectId: 'AANobbMI' }],
  ['curseforge', 'inspect_curseforge_project', (c) => c.inspect('394468'), { projectId: 394468 }],
  [
    'modrinth',
    'install_modrinth_content',
    (c) => c.install({ projectId: 'P', instanceId: 'i1', version: '1.21.1', loader: 'Fabric' }),
    { request: { projectId: 'P', instanceId: 'i1', version: '1.21.1', loader: 'Fabric' } },
  ],
  [
    'curseforge',
    'install_curseforge_content',
    (c) => c.install({ projectId: '7', instanceId: 'i1', version: '1.20.1', loader: 'Forge' }),
    { projectId: 7, instanceId: 'i1', version: '1.20.1', loader: 'Forge' },
  ],
  [
    'modrinth',
    'install_modrinth_modpack',
    (c) => c.installModpack({ projectId: 'P', versionId: 'v1', javaPath: ' /j ' }),
    { projectId: 'P', versionId: 'v1', javaPath: '/j' },
  ],
  [
    'curseforge',
    'install_curseforge_modpack',
    (c) => c.installModpack({ projectId: '7', versionId: '4711', javaPath: '' }),
    { projectId: 7, fileId: 4711, javaPath: null },
  ],
  [
    'modrinth',
    'install_mod_with_loader_upgrade',
    (c) => c.upgradeLoaderAndInstallMod({ instanceId: 'i1', projectId: 'P', targetLoader: 'Fabric', javaPath: '' }),
    { instanceId: 'i1', projectId: 'P', targetLoader: 'Fabric', javaPath: null },
  ],
  [
    'curseforge',
    'install_cf_mod_with_loader_upgrade',
    (c) => c.upgradeLoaderAndInstallMod({ instanceId: 'i1', projectId: '7', targetLoader: 'Forge', javaPath: '/j' }),
    { instanceId: 'i1', projectId: 7, targetLoader: 'Forge', javaPath: '/j' },
  ],
  [
    'modrinth',
    'create_compatible_instance_and_install_mod',
    (c) => c.createCompatibleInstanceAndInstallMod({ projectId: 'P', mcVersion: '1.21.1', loader: 'Quilt', javaPath: null }),
    { projectId: 'P', mcVersion: '1.21.1', loader: 'Quilt', javaPath: null },
  ],
  [
    'curseforge',
    'create_compatible_instance_and_install_cf_mod',
    (c) => c.createCompatibleInstanceAndInstallMod({ projectId: '7', mcVersion: '1.20.1', loader: 'Forge', javaPath: null }),
    { projectId: 7, mcVersion: '1.20.1', loader: 'Forge', javaPath: null },
  ],
];

describe('catalogue chosen once from the source', () => {
  it.each(cases)('%s sends %s', async (source, command, call, args) => {
    await call(catalogueOf(source));
    expect(calls).toHaveLength(1);
    expect(calls[0].command).toBe(command);
    expect(calls[0].args).toStrictEqual(args);
    expect(Object.keys(calls[0].args)).toEqual(Object.keys(args));
  });
});
