// What any view or dialog may ask of the app shell without it being handed down through every
// layer: the toast, the launch, stop and install flows and the new-instance dialog, and which
// instances run or install. The flows are one object for the page's life; the two lists are a
// context of their own, so that an install's progress re-renders only those that show it.
//
//   const { notify, launch } = useShell();
//   const { runningIds, installs } = useShellState();
//   <button onClick={() => launch(instance.id, instance.name)}>Jugar</button>
import { createContext, useContext } from 'react';
import type { InstallProgressPayload, Instance } from '../api/types';
import type { Notify } from './notify';

export interface ShellActions {
  notify: Notify;
  /** The launch flow; the name goes into the toast ("Iniciando Minecraft..." without one). */
  launch: (instanceId: string, name?: string) => void;
  stop: (instanceId: string) => void;
  /** The install (or repair) flow, with the stored Java path. */
  install: (instance: Instance) => void;
  openNewInstance: () => void;
}

export interface ShellState {
  runningIds: string[];
  /** The latest install progress of each instance. */
  installs: Record<string, InstallProgressPayload>;
}

// Outside the app shell (a control rendered on its own) every request does nothing.
const idle = () => {};
export const ShellActionsContext = createContext<ShellActions>({
  notify: idle,
  launch: idle,
  stop: idle,
  install: idle,
  openNewInstance: idle,
});
export const ShellStateContext = createContext<ShellState>({ runningIds: [], installs: {} });

export const useShell = () => useContext(ShellActionsContext);
export const useShellState = () => useContext(ShellStateContext);
