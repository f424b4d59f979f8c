// An X server of its own for the tests that need WebGL in the real window (the web engine turns
// the GPU off without one), and the flags the window needs to draw WebGL there.
import { spawn } from 'node:child_process';

/** The environment and web engine flag that give the launcher WebGL on the X server. */
export const WEBGL_ENV = (display) => ({ DISPLAY: display, QT_QPA_PLATFORM: 'xcb' });
export const WEBGL_ENGINE_FLAGS = ['--ignore-gpu-blocklist'];

/**
 * Starts Xvfb on a free display; resolves with { display, stop, kill }. An X server starts afresh
 * whenever its last client leaves and drops the connections that come in meanwhile, so the tests'
 * servers are told to stay up between clients (-noreset): a probe that has just left, or a window
 * closed before the next one opens, must not cost the next client its connection. `afresh: true`
 * keeps the server's own habit, for a test of a server with no other client.
 */
export function startXvfb({ afresh = false, args = [] } = {}) {
  return new Promise((resolve, reject) => {
    const options = afresh ? [] : ['-noreset'];
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', ...options, ...args], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let errors = '';
    let number = '';
    proc.stderr.on('data', (d) => (errors += d));
    proc.on('error', reject);
    proc.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}: ${errors}`)));
    // Stopped on every way out of its test: by `stop`, and with this process however it ends (a
    // test that throws before it stops the server must not be kept alive by it).
    const orphaned = () => proc.kill('SIGTERM');
    process.once('exit', orphaned);
    proc.stdio[3].on('data', (d) => {
      number += d;
      if (!number.includes('\n')) return;
      proc.stdio[3].destroy();
      proc.stderr.unref();
      proc.unref();
      const stop = () =>
        new Promise((done) => {
          process.removeListener('exit', orphaned);
          if (proc.exitCode !== null || proc.signalCode !== null) return done();
          proc.removeAllListeners('exit');
          proc.on('exit', () => done());
          proc.ref();
          proc.kill('SIGTERM');
        });
      // `kill` ends the server as a session's end does, without waiting for it
      resolve({ display: `:${number.trim()}`, stop, kill: (signal) => proc.kill(signal) });
    });
  });
}
