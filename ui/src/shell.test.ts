import { afterEach, describe, expect, it } from 'vitest';
import { invoke, type ShellBridge } from './shell';

const calls: string[] = [];
const bridge: ShellBridge = {
  invoke: (command) => (calls.push(command), Promise.resolve(`asked now: ${command}`)),
  listen: () => Promise.resolve(() => {}),
};

afterEach(() => {
  calls.length = 0;
  delete (globalThis as { window?: unknown }).window;
});

describe('answers asked for by the page before its script ran', () => {
  it('serve the first call of their command without arguments, and only that one', async () => {
    (globalThis as { window?: unknown }).window = {
      __QUARN_IPC__: bridge,
      __QUARN_EARLY__: { list_instances: Promise.resolve('asked early'), list_accounts: Promise.reject(new Error('refused early')) },
    };
    await expect(invoke('list_instances')).resolves.toBe('asked early');
    await expect(invoke('list_instances')).resolves.toBe('asked now: list_instances');
    // a call with arguments is another question
    await expect(invoke('list_accounts', { full: true })).resolves.toBe('asked now: list_accounts');
    await expect(invoke('list_accounts')).rejects.toThrow('refused early');
    await expect(invoke('list_accounts')).resolves.toBe('asked now: list_accounts');
    expect(calls).toEqual(['list_instances', 'list_accounts', 'list_accounts']);
  });
});
