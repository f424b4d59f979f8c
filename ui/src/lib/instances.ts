import type { InstallProgressPayload, Instance } from '../api/types';

function playOrCreation(i: Instance): number {
  return i.lastPlayed ?? i.createdAt;
}

/** The instance the title bar offers: a running one first, else the most recently used. */
export function quickInstance(instances: Instance[], runningIds: string[]): Instance | null {
  if (instances.length === 0) return null;
  const running = instances.find((i) => runningIds.includes(i.id));
  if (running) return running;
  let best = instances[0];
  for (const i of instances) if (playOrCreation(i) > playOrCreation(best)) best = i;
  return best;
}

/** The most recently played (or created) instances, newest first. */
export function recentInstances(instances: Instance[], count = 4): Instance[] {
  return instances
    .map((i, index) => ({ i, index }))
    .sort((a, b) => playOrCreation(b.i) - playOrCreation(a.i) || a.index - b.index)
    .slice(0, count)
    .map((e) => e.i);
}

export function queuedRecord(instanceId: string, phase: string): InstallProgressPayload {
  return { instanceId, status: 'queued', phase, percent: 0, currentFile: '', error: null };
}

export function isInstallBusy(p: InstallProgressPayload | undefined): boolean {
  return p !== undefined && (p.status === 'queued' || p.status === 'installing');
}
