// Whether this machine has a program on its PATH (a spec or benchmark skips what it cannot run).
import { execFileSync } from 'node:child_process';

export function hasCommand(tool) {
  try {
    execFileSync('sh', ['-c', 'command -v "$1"', 'sh', tool], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}
