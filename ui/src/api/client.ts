// The command client: one operation per back-end command and per back-end event. It fixes
// the argument object each command receives so that callers pass plain values.
import { invoke, listen } from '../shell';
import type {
  Account,
  AccountLocalSkin,
  AccountsStore,
  ContentInstallResult,
  ContentSearchQuery,
  ContentVersionEntry,
  CreateInstancePayload,
  DeviceCodeInfo,
  GameCrashPayload,
  GameExitPayload,
  GameLogPayload,
  InstallContentRequest,
  InstallProgressPayload,
  Instance,
  InstanceInstallResult,
  JavaInstallation,
  JavaInstallProgressPayload,
  JavaStatus,
  MinecraftVersionEntry,
  CatalogueSearchPage,
  ProjectCompatibility,
  SavedSkin,
  ScreenshotEntry,
  ServerStatus,
  SkinApplyResult,
  UpdateInstancePayload,
} from './types';

type Unlisten = () => void;

/** Absent, null or blank after trimming becomes null; anything else is sent trimmed. */
export function trimmedOrNull(value: string | null | undefined): string | null {
  if (value === undefined || value === null) return null;
  const trimmed = String(value).trim();
  return trimmed === '' ? null : trimmed;
}

/** Absent becomes null; any other value, the empty text included, is sent unchanged. */
export function orNull<T>(value: T | null | undefined): T | null {
  return value === undefined || value === null ? null : value;
}

/** One line of text for whatever a failed call delivered. */
export function errorText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  if (failure !== null && typeof failure === 'object' && typeof (failure as { message?: unknown }).message === 'string') {
    return (failure as { message: string }).message;
  }
  return String(failure);
}

export interface LaunchRequest {
  instanceId: string;
  accountId: string;
  ramMb: number;
  javaPath?: string | null;
}

export interface MinecraftInstallRequest {
  instanceId: string;
  mcVersion: string;
  loader: string;
  loaderVersion?: string | null;
  javaPath?: string | null;
}

export interface SkinApplyRequest {
  skinId: string;
  accountId: string;
  model: string;
  offlineProvider?: string | null;
}

export interface ModrinthModpackRequest {
  projectId: string;
  versionId?: string | null;
  javaPath?: string | null;
}

export interface CurseForgeModpackRequest {
  projectId: number;
  fileId?: number | null;
  javaPath?: string | null;
}

export interface LoaderUpgradeRequest<Id> {
  instanceId: string;
  projectId: Id;
  targetLoader: string;
  javaPath?: string | null;
}

export interface CompatibleInstanceRequest<Id> {
  projectId: Id;
  mcVersion: string;
  loader: string;
  javaPath?: string | null;
}

export interface CurseForgeInstallRequest {
  projectId: number;
  instanceId: string;
  version: string;
  loader: string;
}

// The loader upgrade and the compatible instance take the same fields from both catalogues; only
// the command and the project id's type differ.
function loaderUpgrade<Id>(command: string) {
  return (r: LoaderUpgradeRequest<Id>) =>
    invoke<ContentInstallResult>(command, {
      instanceId: r.instanceId,
      projectId: r.projectId,
      targetLoader: r.targetLoader,
      javaPath: trimmedOrNull(r.javaPath),
    });
}

function compatibleInstance<Id>(command: string) {
  return (r: CompatibleInstanceRequest<Id>) =>
    invoke<InstanceInstallResult>(command, {
      projectId: r.projectId,
      mcVersion: r.mcVersion,
      loader: r.loader,
      javaPath: trimmedOrNull(r.javaPath),
    });
}

function on<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  return listen<T>(event, handler);
}

export const api = {
  appVersion: () => invoke<string>('get_app_version'),
  systemMemoryGb: () => invoke<number>('get_system_memory_gb'),

  auth: {
    listAccounts: () => invoke<AccountsStore>('list_accounts'),
    getActiveAccount: () => invoke<Account | null>('get_active_account'),
    setActiveAccount: (accountId: string) => invoke<AccountsStore>('set_active_account', { accountId }),
    createOfflineAccount: (username: string) => invoke<AccountsStore>('create_offline_account', { username }),
    removeAccount: (accountId: string) => invoke<AccountsStore>('remove_account', { accountId }),
    loginMicrosoftWebview: () => invoke<AccountsStore>('login_microsoft_webview'),
    startMicrosoftDeviceLogin: (clientId?: string | null) =>
      invoke<DeviceCodeInfo>('start_microsoft_device_login', { clientId: trimmedOrNull(clientId) }),
    completeMicrosoftDeviceLogin: (info: DeviceCodeInfo, clientId?: string | null) =>
      invoke<AccountsStore>('complete_microsoft_device_login', {
        deviceCode: info.deviceCode,
        interval: info.interval,
        expiresIn: info.expiresIn,
        clientId: trimmedOrNull(clientId),
      }),
    cancelMicrosoftDeviceLogin: () => invoke<null>('cancel_microsoft_device_login'),
    refreshAccountSession: (accountId: string) => invoke<boolean>('refresh_account_session', { accountId }),
  },

  instances: {
    list: () => invoke<Instance[]>('list_instances'),
    get: (id: string) => invoke<Instance>('get_instance', { id }),
    create: (payload: CreateInstancePayload) => invoke<Instance>('create_instance', { payload }),
    setCustomIcon: (id: string, sourcePath: string) =>
      invoke<Instance>('set_instance_custom_icon', { id, sourcePath }),
    update: (payload: UpdateInstancePayload) => invoke<Instance>('update_instance', { payload }),
    delete: (id: string, deleteFiles = false) => invoke<Instance[]>('delete_instance', { id, deleteFiles }),
    openFolder: (id: string) => invoke<null>('open_instance_folder', { id }),
  },

  minecraft: {
    versions: () => invoke<MinecraftVersionEntry[]>('fetch_minecraft_versions'),
    install: (r: MinecraftInstallRequest) =>
      invoke<unknown>('install_minecraft_instance', {
        instanceId: r.instanceId,
        mcVersion: r.mcVersion,
        loader: r.loader,
        loaderVersion: orNull(r.loaderVersion),
        javaPath: trimmedOrNull(r.javaPath),
      }),
    launch: (r: LaunchRequest) =>
      invoke<null>('launch_minecraft_instance', {
        config: {
          instanceId: r.instanceId,
          accountId: r.accountId,
          ramMb: r.ramMb,
          javaPath: trimmedOrNull(r.javaPath),
        },
      }),
    stop: (instanceId: string) => invoke<boolean>('stop_minecraft_instance', { instanceId }),
    runningInstances: () => invoke<string[]>('get_running_instances'),
  },

  java: {
    detect: () => invoke<JavaStatus>('detect_java_installations'),
    install: (majorVersion: number) => invoke<JavaInstallation>('install_managed_java', { majorVersion }),
  },

  skins: {
    list: () => invoke<SavedSkin[]>('list_saved_skins'),
    importLocal: (sourcePath: string, name: string, model: string) =>
      invoke<SavedSkin>('import_local_skin', { sourcePath, name, model }),
    downloadDefault: (name: string, model: string) => invoke<SavedSkin>('download_default_skin', { name, model }),
    remove: (skinId: string) => invoke<null>('delete_saved_skin', { skinId }),
    apply: (r: SkinApplyRequest) =>
      invoke<SkinApplyResult>('apply_skin', {
        skinId: r.skinId,
        accountId: r.accountId,
        model: r.model,
        offlineProvider: orNull(r.offlineProvider),
      }),
    getLocalSkin: (accountId: string) => invoke<AccountLocalSkin | null>('get_account_local_skin', { accountId }),
  },

  servers: {
    ping: (address: string) => invoke<ServerStatus>('ping_minecraft_server', { address }),
  },

  screenshots: {
    list: () => invoke<ScreenshotEntry[]>('list_screenshots'),
    getFull: (instanceId: string, fileName: string) => invoke<string>('get_screenshot_full', { instanceId, fileName }),
    delete: (instanceId: string, fileName: string) => invoke<boolean>('delete_screenshot', { instanceId, fileName }),
    openFolder: (instanceId: string) => invoke<null>('open_screenshot_folder', { instanceId }),
    openFile: (instanceId: string, fileName: string) => invoke<null>('open_screenshot_file', { instanceId, fileName }),
    exportFile: (instanceId: string, fileName: string, destPath: string) =>
      invoke<null>('export_screenshot', { instanceId, fileName, destPath }),
  },

  modrinth: {
    search: (query: ContentSearchQuery) => invoke<CatalogueSearchPage>('search_modrinth', { query }),
    versions: (projectId: string) => invoke<ContentVersionEntry[]>('list_modrinth_versions', { projectId }),
    inspect: (projectId: string) => invoke<ProjectCompatibility>('inspect_modrinth_project', { projectId }),
    installModpack: (r: ModrinthModpackRequest) =>
      invoke<InstanceInstallResult>('install_modrinth_modpack', {
        projectId: r.projectId,
        versionId: orNull(r.versionId),
        javaPath: trimmedOrNull(r.javaPath),
      }),
    importLocalMrpack: (mrpackPath: string, javaPath?: string | null) =>
      invoke<InstanceInstallResult>('import_local_mrpack', { mrpackPath, javaPath: trimmedOrNull(javaPath) }),
    upgradeLoaderAndInstallMod: loaderUpgrade<string>('install_mod_with_loader_upgrade'),
    createCompatibleInstanceAndInstallMod: compatibleInstance<string>('create_compatible_instance_and_install_mod'),
    install: (request: InstallContentRequest) => invoke<ContentInstallResult>('install_modrinth_content', { request }),
  },

  curseforge: {
    hasApiKey: () => invoke<boolean>('has_curseforge_api_key'),
    /** Whether this build carries a key of its own (the user's key does not count). */
    hasBuiltInKey: () => invoke<boolean>('has_curseforge_api_key', { builtIn: true }),
    saveApiKey: (apiKey: string) => invoke<boolean>('save_curseforge_api_key', { apiKey }),
    deleteApiKey: () => invoke<boolean>('delete_curseforge_api_key'),
    search: (query: ContentSearchQuery) => invoke<CatalogueSearchPage>('search_curseforge', { query }),
    versions: (projectId: number) => invoke<ContentVersionEntry[]>('list_curseforge_versions', { projectId }),
    inspect: (projectId: number) => invoke<ProjectCompatibility>('inspect_curseforge_project', { projectId }),
    installModpack: (r: CurseForgeModpackRequest) =>
      invoke<InstanceInstallResult>('install_curseforge_modpack', {
        projectId: r.projectId,
        fileId: orNull(r.fileId),
        javaPath: trimmedOrNull(r.javaPath),
      }),
    install: (r: CurseForgeInstallRequest) =>
      invoke<ContentInstallResult>('install_curseforge_content', {
        projectId: r.projectId,
        instanceId: r.instanceId,
        version: r.version,
        loader: r.loader,
      }),
    upgradeLoaderAndInstallMod: loaderUpgrade<number>('install_cf_mod_with_loader_upgrade'),
    createCompatibleInstanceAndInstallMod: compatibleInstance<number>('create_compatible_instance_and_install_cf_mod'),
  },

  events: {
    onInstallProgress: (h: (p: InstallProgressPayload) => void) => on('install-progress', h),
    onInstancesChanged: (h: () => void) => on<unknown>('instances-changed', () => h()),
    onJavaInstallProgress: (h: (p: JavaInstallProgressPayload) => void) => on('java-install-progress', h),
    onGameLog: (h: (p: GameLogPayload) => void) => on('game-log', h),
    onGameCrash: (h: (p: GameCrashPayload) => void) => on('game-crash', h),
    onGameExit: (h: (p: GameExitPayload) => void) => on('game-exit', h),
  },
};

export type Api = typeof api;
