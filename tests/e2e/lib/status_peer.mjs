// The game server of tests/peers (minecraft-protocol) on loopback, with real clients of the same
// package joined as players, for the status ping seen from the servers view.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { sourceDir } from './app.mjs';

/** Resolves with { port, stop } once `joining` players are on a server of `maxPlayers`. */
export function startStatusPeer({ maxPlayers = 20, joining = 0 } = {}) {
  return new Promise((resolve, reject) => {
    const proc = spawn(process.execPath, ['status_server.js', '127.0.0.1', String(maxPlayers), String(joining)], {
      cwd: path.join(sourceDir, 'tests', 'peers'),
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    let out = '';
    let errors = '';
    // what the peer says (a player that left, and why) shows in the test's own output
    proc.stderr.on('data', (d) => {
      errors += d;
      process.stderr.write(`status peer: ${d}`);
    });
    proc.on('error', reject);
    proc.on('exit', (code) => reject(new Error(`status server exited with ${code}: ${errors}`)));
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /READY (\d+)/.exec(out);
      if (!m) return;
      const stop = () =>
        new Promise((done) => {
          if (proc.exitCode !== null) return done();
          proc.removeAllListeners('exit');
          proc.on('exit', () => done());
          proc.stdin.end(); // the server ends when its input closes
        });
      resolve({ port: Number(m[1]), stop });
    });
  });
}
