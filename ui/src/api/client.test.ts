import contractText from '../../../build/bridge_contract.json?raw';
import commandTable from '../../../src/app/command_table.cpp?raw';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { api, errorText } from './client';
import type { CreateInstancePayload } from './types';

type Call = { command: string; args: Record<string, unknown> };
let calls: Call[];
let listeners: Map<string, (p: unknown) => void>;

beforeEach(() => {
  calls = [];
  listeners = new Map();
  (globalThis as { window?: unknown }).window = {
    __QUARN_IPC__: {
      invoke: (command: string, args: Record<string, unknown>) => {
        calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
        return Promise.resolve(null);
      },
      listen: (event: string, handler: (p: unknown) => void) => {
        listeners.set(event, handler);
        return Promise.resolve(() => listeners.delete(event));
      },
    },
  };
});

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

// Each command's argument keys as its handler reads them (written by the build, tools/bridge_contract.cpp).
const contract = JSON.parse(contractText) as {
  commands: Record<string, { key: string; required: boolean; type?: string }[]>;
  records: Record<string, { key: string; presence: string }[]>;
};

const info = { deviceCode: 'dc', userCode: 'UC', verificationUri: 'https://x', expiresIn: 900, interval: 5, message: 'm' };
const query = { query: ' q ', projectType: 'mod', version: '', loader: '', offset: 0, limit: 12 };
const createPayload: CreateInstancePayload = { name: ' A ', version: '1.21.4', loader: 'Fabric', javaPath: '  ' };
const updatePayload = { id: 'i', clearMemoryMb: true, extra: 1 };

// [operation, call, command, exact argument object sent]
const cases: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ['appVersion', () => api.appVersion(), 'get_app_version', {}],
  ['systemMemoryGb', () => api.systemMemoryGb(), 'get_system_memory_gb', {}],
  ['auth.listAccounts', () => api.auth.listAccounts(), 'list_accounts', {}],
  ['auth.getActiveAccount', () => api.auth.getActiveAccount(), 'get_active_account', {}],
  ['auth.setActiveAccount', () => api.auth.setActiveAccount('a1'), 'set_active_account', { accountId: 'a1' }],
  ['auth.createOfflineAccount', () => api.auth.createOfflineAccount(' Steve '), 'create_offline_account', { username: ' Steve ' }],
  ['auth.removeAccount', () => api.auth.removeAccount('a1'), 'remove_account', { accountId: 'a1' }],
  ['auth.loginMicrosoftWebview', () => api.auth.loginMicrosoftWebview(), 'login_microsoft_webview', {}],
  ['auth.startMicrosoftDeviceLogin blank', () => api.auth.startMicrosoftDeviceLogin('   '), 'start_microsoft_device_login', { clientId: null }],
  ['auth.startMicrosoftDeviceLogin empty', () => api.auth.startMicrosoftDeviceLogin(''), 'start_microsoft_device_login', { clientId: null }],
  ['auth.startMicrosoftDeviceLogin absent', () => api.auth.startMicrosoftDeviceLogin(), 'start_microsoft_device_login', { clientId: null }],
  ['auth.startMicrosoftDeviceLogin padded', () => api.auth.startMicrosoftDeviceLogin(' cid '), 'start_microsoft_device_login', { clientId: 'cid' }],
  [
    'auth.completeMicrosoftDeviceLogin',
    () => api.auth.completeMicrosoftDeviceLogin(info, ' cid\n'),
    'complete_microsoft_device_login',
    { deviceCode: 'dc', interval: 5, expiresIn: 900, clientId: 'cid' },
  ],
  ['auth.cancelMicrosoftDeviceLogin', () => api.auth.cancelMicrosoftDeviceLogin(), 'cancel_microsoft_device_login', {}],
  ['auth.refreshAccountSession', () => api.auth.refreshAccountSession('a1'), 'refresh_account_session', { accountId: 'a1' }],
  ['instances.list', () => api.instances.list(), 'list_instances', {}],
  ['instances.get', () => api.instances.get('i1'), 'get_instance', { id: 'i1' }],
  ['instances.create', () => api.instances.create(createPayload), 'create_instance', { payload: createPayload }],
  ['instances.setCustomIcon', () => api.instances.setCustomIcon('i1', '/p.png'), 'set_instance_custom_icon', { id: 'i1', sourcePath: '/p.png' }],
  ['instances.update', () => api.instances.update(updatePayload), 'update_instance', { payload: updatePayload }],
  ['instances.delete default', () => api.instances.delete('i1'), 'delete_instance', { id: 'i1', deleteFiles: false }],
  ['instances.delete files', () => api.instances.delete('i1', true), 'delete_instance', { id: 'i1', deleteFiles: true }],
  ['instances.openFolder', () => api.instances.openFolder('i1'), 'open_instance_folder', { id: 'i1' }],
  ['minecraft.versions', () => api.minecraft.versions(), 'fetch_minecraft_versions', {}],
  [
    'minecraft.install blank java',
    () => api.minecraft.install({ instanceId: 'i1', mcVersion: '1.20.1', loader: 'Forge', javaPath: '   ' }),
    'install_minecraft_instance',
    { instanceId: 'i1', mcVersion: '1.20.1', loader: 'Forge', loaderVersion: null, javaPath: null },
  ],
  [
    'minecraft.install padded java, empty loader version',
    () => api.minecraft.install({ instanceId: 'i1', mcVersion: '1.20.1', loader: 'Forge', loaderVersion: '', javaPath: '  /usr/bin/java \t' }),
    'install_minecraft_instance',
    { instanceId: 'i1', mcVersion: '1.20.1', loader: 'Forge', loaderVersion: '', javaPath: '/usr/bin/java' },
  ],
  [
    'minecraft.launch',
    () => api.minecraft.launch({ instanceId: 'i1', accountId: 'a1', ramMb: 4096, javaPath: '' }),
    'launch_minecraft_instance',
    { config: { instanceId: 'i1', accountId: 'a1', ramMb: 4096, javaPath: null } },
  ],
  ['minecraft.stop', () => api.minecraft.stop('i1'), 'stop_minecraft_instance', { instanceId: 'i1' }],
  ['minecraft.runningInstances', () => api.minecraft.runningInstances(), 'get_running_instances', {}],
  ['java.detect', () => api.java.detect(), 'detect_java_installations', {}],
  ['java.install', () => api.java.install(17), 'install_managed_java', { majorVersion: 17 }],
  ['skins.list', () => api.skins.list(), 'list_saved_skins', {}],
  ['skins.importLocal', () => api.skins.importLocal('/s.png', 'Mi skin', 'slim'), 'import_local_skin', { sourcePath: '/s.png', name: 'Mi skin', model: 'slim' }],
  ['skins.downloadDefault', () => api.skins.downloadDefault('Alex', 'slim'), 'download_default_skin', { name: 'Alex', model: 'slim' }],
  ['skins.remove', () => api.skins.remove('s1'), 'delete_saved_skin', { skinId: 's1' }],
  [
    'skins.apply without provider',
    () => api.skins.apply({ skinId: 's1', accountId: 'a1', model: 'classic' }),
    'apply_skin',
    { skinId: 's1', accountId: 'a1', model: 'classic', offlineProvider: null },
  ],
  [
    'skins.apply empty provider kept',
    () => api.skins.apply({ skinId: 's1', accountId: 'a1', model: 'classic', offlineProvider: '' }),
    'apply_skin',
    { skinId: 's1', accountId: 'a1', model: 'classic', offlineProvider: '' },
  ],
  ['skins.getLocalSkin', () => api.skins.getLocalSkin('a1'), 'get_account_local_skin', { accountId: 'a1' }],
  ['servers.ping', () => api.servers.ping('mc.example.net:25565'), 'ping_minecraft_server', { address: 'mc.example.net:25565' }],
  ['screenshots.list', () => api.screenshots.list(), 'list_screenshots', {}],
  ['screenshots.getFull', () => api.screenshots.getFull('i1', 'a.png'), 'get_screenshot_full', { instanceId: 'i1', fileName: 'a.png' }],
  ['screenshots.delete', () => api.screenshots.delete('i1', 'a.png'), 'delete_screenshot', { instanceId: 'i1', fileName: 'a.png' }],
  ['screenshots.openFolder', () => api.screenshots.openFolder('i1'), 'open_screenshot_folder', { instanceId: 'i1' }],
  ['screenshots.openFile', () => api.screenshots.openFile('i1', 'a.png'), 'open_screenshot_file', { instanceId: 'i1', fileName: 'a.png' }],
  [
    'screenshots.exportFile',
    () => api.screenshots.exportFile('i1', 'a.png', '/tmp/b.png'),
    'export_screenshot',
    { instanceId: 'i1', fileName: 'a.png', destPath: '/tmp/b.png' },
  ],
  ['modrinth.search', () => api.modrinth.search(query), 'search_modrinth', { query }],
  ['modrinth.versions', () => api.modrinth.versions('AABBCCDD'), 'list_modrinth_versions', { projectId: 'AABBCCDD' }],
  ['modrinth.inspect', () => api.modrinth.inspect('AABBCCDD'), 'inspect_modrinth_project', { projectId: 'AABBCCDD' }],
  [
    'modrinth.installModpack without version',
    () => api.modrinth.installModpack({ projectId: 'P', javaPath: ' j ' }),
    'install_modrinth_modpack',
    { projectId: 'P', versionId: null, javaPath: 'j' },
  ],
  [
    'modrinth.installModpack empty version kept',
    () => api.modrinth.installModpack({ projectId: 'P', versionId: '' }),
    'install_modrinth_modpack',
    { projectId: 'P', versionId: '', javaPath: null },
  ],
  ['modrinth.importLocalMrpack', () => api.modrinth.importLocalMrpack('/p.mrpack', ''), 'import_local_mrpack', { mrpackPath: '/p.mrpack', javaPath: null }],
  [
    'modrinth.upgradeLoaderAndInstallMod',
    () => api.modrinth.upgradeLoaderAndInstallMod({ instanceId: 'i1', projectId: 'P', targetLoader: 'Fabric', javaPath: null }),
    'install_mod_with_loader_upgrade',
    { instanceId: 'i1', projectId: 'P', targetLoader: 'Fabric', javaPath: null },
  ],
  [
    'modrinth.createCompatibleInstanceAndInstallMod',
    () => api.modrinth.createCompatibleInstanceAndInstallMod({ projectId: 'P', mcVersion: '1.21.1', loader: 'Quilt', javaPath: ' /j ' }),
    'create_compatible_instance_and_install_mod',
    { projectId: 'P', mcVersion: '1.21.1', loader: 'Quilt', javaPath: '/j' },
  ],
  [
    'modrinth.install',
    () => api.modrinth.install({ projectId: 'P', instanceId: 'i1', version: '1.21.1', loader: 'Fabric' }),
    'install_modrinth_content',
    { request: { projectId: 'P', instanceId: 'i1', version: '1.21.1', loader: 'Fabric' } },
  ],
  ['curseforge.hasApiKey', () => api.curseforge.hasApiKey(), 'has_curseforge_api_key', {}],
  ['curseforge.saveApiKey', () => api.curseforge.saveApiKey(' k '), 'save_curseforge_api_key', { apiKey: ' k ' }],
  ['curseforge.deleteApiKey', () => api.curseforge.deleteApiKey(), 'delete_curseforge_api_key', {}],
  ['curseforge.search', () => api.curseforge.search(query), 'search_curseforge', { query }],
  ['curseforge.versions', () => api.curseforge.versions(238222), 'list_curseforge_versions', { projectId: 238222 }],
  ['curseforge.inspect', () => api.curseforge.inspect(238222), 'inspect_curseforge_project', { projectId: 238222 }],
  [
    'curseforge.installModpack newest file',
    () => api.curseforge.installModpack({ projectId: 1, javaPath: '' }),
    'install_curseforge_modpack',
    { projectId: 1, fileId: null, javaPath: null },
  ],
  [
    'curseforge.installModpack chosen file',
    () => api.curseforge.installModpack({ projectId: 1, fileId: 0 }),
    'install_curseforge_modpack',
    { projectId: 1, fileId: 0, javaPath: null },
  ],
  [
    'curseforge.install',
    () => api.curseforge.install({ projectId: 7, instanceId: 'i1', version: '1.20.1', loader: 'Forge' }),
    'install_curseforge_content',
    { projectId: 7, instanceId: 'i1', version: '1.20.1', loader: 'Forge' },
  ],
  [
    'curseforge.upgradeLoaderAndInstallMod',
    () => api.curseforge.upgradeLoaderAndInstallMod({ instanceId: 'i1', projectId: 7, targetLoader: 'NeoForge', javaPath: '  ' }),
    'install_cf_mod_with_loader_upgrade',
    { instanceId: 'i1', projectId: 7, targetLoader: 'NeoForge', javaPath: null },
  ],
  [
    'curseforge.createCompatibleInstanceAndInstallMod',
    () => api.curseforge.createCompatibleInstanceAndInstallMod({ projectId: 7, mcVersion: '1.20.1', loader: 'Forge' }),
    'create_compatible_instance_and_install_cf_mod',
    { projectId: 7, mcVersion: '1.20.1', loader: 'Forge', javaPath: null },
  ],
];

describe('command client', () => {
  it.each(cases)('%s sends exactly its argument object', async (_name, call, command, args) => {
    await call();
    expect(calls).toHaveLength(1);
    expect(calls[0].command).toBe(command);
    expect(calls[0].args).toStrictEqual(args);
    // key order is part of the shape the back end reads
    expect(Object.keys(calls[0].args)).toEqual(Object.keys(args));
  });

  it.each(cases)('%s sends the keys its command reads, and every one it requires', async (_name, call, command) => {
    await call();
    const declared = contract.commands[command];
    expect(declared, `the back end has no command ${command}`).toBeDefined();
    const sent = calls[0].args;
    expect(Object.keys(sent).filter((k) => !declared.some((d) => d.key === k))).toEqual([]);
    expect(declared.filter((d) => d.required && !(d.key in sent)).map((d) => d.key)).toEqual([]);
    // an argument read as a record carries every field the record requires (the caller's object
    // goes unchanged, so its other members are the caller's own; types.ts is held to the record)
    for (const d of declared) {
      const fields = d.type ? contract.records[d.type] : undefined;
      const value = sent[d.key];
      if (!fields || value === null || typeof value !== 'object') continue;
      const keys = Object.keys(value as object);
      expect(fields.filter((f) => f.presence === 'required' && !keys.includes(f.key)).map((f) => f.key)).toEqual([]);
    }
  });

  it('drops fields of a request that the command does not take', async () => {
    const request = { instanceId: 'i', accountId: 'a', ramMb: 2048, javaPath: null, extra: 'x' };
    await api.minecraft.launch(request);
    expect(calls[0].args).toStrictEqual({ config: { instanceId: 'i', accountId: 'a', ramMb: 2048, javaPath: null } });
  });

  it('covers every command of the back end exactly once', async () => {
    const backend = [...commandTable.matchAll(/^\s*"([a-z_]+)",?$/gm)].map((m) => m[1]).sort();
    expect(backend).toHaveLength(57);
    const called = [...new Set(cases.map((c) => c[2]))].sort();
    expect(called).toEqual(backend);
  });

  it('hands event handlers the payload only, and nothing for instances-changed', async () => {
    const seen: unknown[][] = [];
    const unlisten = await api.events.onInstancesChanged((...a: unknown[]) => seen.push(a));
    listeners.get('instances-changed')!({ ignored: true });
    expect(seen).toEqual([[]]);
    unlisten();
    expect(listeners.has('instances-changed')).toBe(false);

    const logs: unknown[] = [];
    await api.events.onGameLog((p) => logs.push(p));
    listeners.get('game-log')!({ instanceId: 'i', level: 'INFO', line: 'x' });
    expect(logs).toEqual([{ instanceId: 'i', level: 'INFO', line: 'x' }]);
  });

  it('subscribes each of the six events by its name', async () => {
    const noop = () => {};
    await Promise.all([
      api.events.onInstallProgress(noop),
      api.events.onInstancesChanged(noop),
      api.events.onJavaInstallProgress(noop),
      api.events.onGameLog(noop),
      api.events.onGameCrash(noop),
      api.events.onGameExit(noop),
    ]);
    expect([...listeners.keys()].sort()).toEqual(
      ['game-crash', 'game-exit', 'game-log', 'install-progress', 'instances-changed', 'java-install-progress'],
    );
  });

  it('fails every call at once outside the desktop shell', async () => {
    delete (globalThis as { window?: unknown }).window;
    await expect(api.instances.list()).rejects.toBeInstanceOf(Error);
    await expect(api.events.onGameLog(() => {})).rejects.toBeInstanceOf(Error);
  });
});

describe('error text', () => {
  it.each([
    ['a back-end string unchanged', 'La cuenta no existe.', 'La cuenta no existe.'],
    ['an error object by its message', new Error('fallo de red'), 'fallo de red'],
    ['a plain object with a message', { message: 'sin permiso' }, 'sin permiso'],
    ['a number as text', 404, '404'],
    ['null as text', null, 'null'],
  ])('shows %s', (_name, failure, text) => {
    expect(errorText(failure)).toBe(text);
  });
});
