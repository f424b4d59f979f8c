// Records exchanged with the back end, as its commands and events write them.

export type LoaderName = 'Vanilla' | 'Fabric' | 'Forge' | 'NeoForge' | 'Quilt';

export interface Instance {
  id: string;
  name: string;
  icon: string;
  iconDataUrl: string | null;
  version: string;
  loader: LoaderName;
  loaderVersion: string | null;
  createdAt: number;
  lastPlayed: number | null;
  memoryMb: number | null;
  javaPath: string | null;
  jvmArgs: string | null;
  installed: boolean;
}

export interface CreateInstancePayload {
  name: string;
  icon?: string | null;
  customIconPath?: string | null;
  version: string;
  loader: LoaderName;
  loaderVersion?: string | null;
  memoryMb?: number | null;
  javaPath?: string | null;
  jvmArgs?: string | null;
}

export interface UpdateInstancePayload {
  id: string;
  name?: string | null;
  icon?: string | null;
  version?: string | null;
  loader?: LoaderName | null;
  loaderVersion?: string | null;
  memoryMb?: number | null;
  clearMemoryMb?: boolean;
  javaPath?: string | null;
  clearJavaPath?: boolean;
  jvmArgs?: string | null;
  clearJvmArgs?: boolean;
}

export interface Account {
  id: string;
  username: string;
  kind: 'offline' | 'microsoft';
  createdAt: number;
}

export interface AccountsStore {
  activeAccountId: string | null;
  accounts: Account[];
}

export interface DeviceCodeInfo {
  deviceCode: string;
  userCode: string;
  verificationUri: string;
  expiresIn: number;
  interval: number;
  message: string;
}

export interface SavedSkin {
  id: string;
  name: string;
  model: 'classic' | 'slim' | string;
  dataUrl: string;
}

export interface AccountLocalSkin {
  skin: SavedSkin;
  provider: string;
  javaArguments: string[];
}

export interface SkinApplyResult {
  message: string;
  javaArguments: string[];
}

// What an installation's events say (a game's, a modpack's or a Java runtime's).
export type InstallEventStatus = 'installing' | 'installed' | 'error';

// 'queued' is the page's own, before an install's first event.
export type InstallStatus = 'queued' | InstallEventStatus;

export interface InstallProgressPayload {
  instanceId: string;
  status: InstallStatus;
  phase: string;
  percent: number;
  currentFile: string;
  error: string | null;
}

export interface MinecraftVersionEntry {
  id: string;
  type: string;
  releaseTime: string;
}

export interface JavaInstallation {
  path: string;
  majorVersion: number;
  managed: boolean;
  label: string;
}

export interface JavaStatus {
  hasAnyJava: boolean;
  hasJava17: boolean;
  hasJava21: boolean;
  recommendedMissingMajor: number | null;
  installations: JavaInstallation[];
}

export interface JavaInstallProgressPayload {
  majorVersion: number;
  status: InstallEventStatus;
  phase: string;
  percent: number;
  javaPath: string | null;
  error: string | null;
}

export interface GameLogPayload {
  instanceId: string;
  level: 'INFO' | 'WARN' | 'ERROR' | string;
  line: string;
}

export interface GameCrashPayload {
  instanceId: string;
  errorType: string;
  title: string;
  solution: string;
  missingMod: string | null;
}

export interface GameExitPayload {
  instanceId: string;
  exitCode: number;
  durationSeconds: number;
}

export interface LaunchConfig {
  instanceId: string;
  accountId: string;
  ramMb: number;
  javaPath?: string | null;
}

export interface InstallRequest {
  instanceId: string;
  mcVersion: string;
  loader: string;
  loaderVersion?: string | null;
  javaPath?: string | null;
}

export interface ContentSearchQuery {
  query: string;
  projectType: string;
  version: string;
  loader: string;
  offset: number;
  limit?: number | null;
}

export interface CatalogueHit {
  project_id: string;
  title: string;
  description: string;
  icon_url: string | null;
  downloads: number;
  author: string;
  project_type: string;
  featured_gallery: string | null;
  gallery: string[];
}

export interface CatalogueSearchPage {
  hits: CatalogueHit[];
  total_hits: number;
}

export interface ContentVersionEntry {
  id: string;
  name: string;
  versionNumber: string;
  gameVersions: string[];
  loaders: string[];
  channel: string;
  publishedAt: string;
}

export interface ProjectCompatibility {
  projectId: string;
  title: string;
  projectType: string;
  supportedLoaders: LoaderName[];
  gameVersions: string[];
  recommendedLoader: LoaderName | null;
  recommendedGameVersion: string | null;
  latestVersionId: string | null;
}

export interface InstallContentRequest {
  projectId: string;
  instanceId: string;
  version: string;
  loader: string;
}

export interface ContentInstallResult {
  message: string;
  filesInstalled: number;
}

export interface InstanceInstallResult {
  instance: Instance;
  filesInstalled: number;
  message: string;
}

export interface ServerStatus {
  online: boolean;
  players: number | null;
  maxPlayers: number | null;
  latency: number | null;
}

export interface ScreenshotEntry {
  id: string;
  instanceId: string;
  instanceName: string;
  fileName: string;
  modifiedAt: number;
  sizeBytes: number;
  width: number;
  height: number;
  thumbDataUrl: string;
}
