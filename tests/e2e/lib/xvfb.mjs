// An X server of its own for the tests that need WebGL in the real window (the web engine turns
// the GPU off without one), and the flags the window needs to draw WebGL there.
import { spawn } from 'node:child_process';

/** The environment and web engine flag that give the launcher WebGL on the X server. */
export const WEBGL_ENV = (display) => ({ DISPLAY: display, QT_QPA_PLATFORM: 'xcb' });
export const WEBGL_ENGINE_FLAGS = ['--ignore-gpu-blocklist'];

/** Starts Xvfb on a free display; resolves with { display, stop }. */
export function startXvfb() {
  return new Promise((resolve, reject) => {
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let errors = '';
    let number = '';
    proc.stderr.on('data', (d) => (errors += d));
    proc.on('error', reject);
    proc.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}: ${errors}`)));
    proc.stdio[3].on('data', (d) => {
      number += d;
      if (!number.includes('\n')) return;
      const stop = () =>
        new Promise((done) => {
          if (proc.exitCode !== null) return done();
          proc.removeAllListeners('exit');
          proc.on('exit', () => done());
          proc.kill('SIGTERM');
        });
      resolve({ display: `:${number.trim()}`, stop });
    });
  });
}
