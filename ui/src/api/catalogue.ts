// One catalogue as the content centre uses it: the same operations whichever catalogue the user
// picked, chosen once from the source. A hit's project id is text on every card; the CurseForge
// commands take it as a number, and their modpack version is a file id, so the choice is made here
// and nowhere else. Each operation sends exactly what the command client sends for it.
//
//   const answer = await catalogueOf(source).versions(hit.project_id);
import { api } from './client';
import type {
  ContentInstallResult,
  ContentSearchQuery,
  ContentVersionEntry,
  InstanceInstallResult,
  CatalogueSearchPage,
  ProjectCompatibility,
} from './types';

export type Source = 'modrinth' | 'curseforge';

export interface CatalogueInstallRequest {
  projectId: string;
  instanceId: string;
  version: string;
  loader: string;
}

export interface CatalogueModpackRequest {
  projectId: string;
  /** The version the picker chose (for CurseForge, the file id as text). */
  versionId: string;
  javaPath?: string | null;
}

export interface CatalogueLoaderUpgradeRequest {
  instanceId: string;
  projectId: string;
  targetLoader: string;
  javaPath?: string | null;
}

export interface CatalogueCompatibleRequest {
  projectId: string;
  mcVersion: string;
  loader: string;
  javaPath?: string | null;
}

export interface CatalogueClient {
  search(query: ContentSearchQuery): Promise<CatalogueSearchPage>;
  versions(projectId: string): Promise<ContentVersionEntry[]>;
  inspect(projectId: string): Promise<ProjectCompatibility>;
  install(request: CatalogueInstallRequest): Promise<ContentInstallResult>;
  installModpack(request: CatalogueModpackRequest): Promise<InstanceInstallResult>;
  upgradeLoaderAndInstallMod(request: CatalogueLoaderUpgradeRequest): Promise<ContentInstallResult>;
  createCompatibleInstanceAndInstallMod(request: CatalogueCompatibleRequest): Promise<InstanceInstallResult>;
}

/** The hit's id as its catalogue's commands take it: a number for CurseForge. */
export function curseForgeId(projectId: string): number {
  return Number(projectId);
}

const modrinth: CatalogueClient = {
  search: (query) => api.modrinth.search(query),
  versions: (projectId) => api.modrinth.versions(projectId),
  inspect: (projectId) => api.modrinth.inspect(projectId),
  install: (r) => api.modrinth.install(r),
  installModpack: (r) => api.modrinth.installModpack(r),
  upgradeLoaderAndInstallMod: (r) => api.modrinth.upgradeLoaderAndInstallMod(r),
  createCompatibleInstanceAndInstallMod: (r) => api.modrinth.createCompatibleInstanceAndInstallMod(r),
};

const curseforge: CatalogueClient = {
  search: (query) => api.curseforge.search(query),
  versions: (projectId) => api.curseforge.versions(curseForgeId(projectId)),
  inspect: (projectId) => api.curseforge.inspect(curseForgeId(projectId)),
  install: (r) => api.curseforge.install({ ...r, projectId: curseForgeId(r.projectId) }),
  installModpack: ({ projectId, versionId, javaPath }) =>
    api.curseforge.installModpack({ projectId: curseForgeId(projectId), fileId: Number(versionId), javaPath }),
  upgradeLoaderAndInstallMod: (r) => api.curseforge.upgradeLoaderAndInstallMod({ ...r, projectId: curseForgeId(r.projectId) }),
  createCompatibleInstanceAndInstallMod: (r) =>
    api.curseforge.createCompatibleInstanceAndInstallMod({ ...r, projectId: curseForgeId(r.projectId) }),
};

export function catalogueOf(source: Source): CatalogueClient {
  return source === 'curseforge' ? curseforge : modrinth;
}
