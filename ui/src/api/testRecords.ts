import type { Instance } from './types';

/** An installed Fabric 1.21.4 instance record for tests, with the given fields in place of its defaults. */
export function instanceRecord(fields: Partial<Instance> = {}): Instance {
  return {
    id: 'i1',
    name: 'Mundo',
    icon: 'block:grass',
    iconDataUrl: null,
    version: '1.21.4',
    loader: 'Fabric',
    loaderVersion: null,
    createdAt: 1,
    lastPlayed: null,
    memoryMb: null,
    javaPath: null,
    jvmArgs: null,
    installed: true,
    ...fields,
  };
}
