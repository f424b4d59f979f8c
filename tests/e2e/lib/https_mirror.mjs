// A loopback HTTPS server that stands in for remote hosts under their real names: a throwaway
// CA and one certificate for the given hosts, made with openssl for this run only. The back
// end reaches it through --ca-file and --connect-to, the web engine through its host resolver
// rules and the certificate's public key.
import https from 'node:https';
import { tempFolder } from './app.mjs';
import { makeCertificates } from './certificates.mjs';


/**
 * Serves `routes` (path → { body, type, gate, status, headers }) for every host in `hosts`;
 * records each request. A route may also be a function of { host, path, query } (the query as
 * URLSearchParams) that answers such a record, or null for a 404. A route's `gate`, a promise,
 * holds its answers back until it settles. Routes may be added while the server runs.
 * Resolves with { port, requests, launcherArgs(engineFlags), close }: `launcherArgs` points both
 * the back end and the web engine of the test launcher at it, with any further flags of the web
 * engine (they must all travel together on the command line: the engine takes its flags from
 * one place only).
 */
export async function startMirror(hosts, routes) {
  const certs = makeCertificates(tempFolder('quarn-mirror-'), hosts);
  const requests = [];
  const server = https.createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    const url = new URL(req.url, `https://${req.headers.host}`);
    const host = req.headers.host?.replace(/:\d+$/, '');
    requests.push({ host, path: url.pathname, query: url.search });
    const found = routes[url.pathname];
    const route = typeof found === 'function' ? found({ host, path: url.pathname, query: url.searchParams }) : found;
    if (!route) {
      res.writeHead(404);
      res.end();
      return;
    }
    const body = route.body ?? Buffer.alloc(0);
    Promise.resolve(route.gate).then(() => {
      res.writeHead(route.status ?? 200, {
        'content-type': route.type ?? 'application/octet-stream',
        'content-length': Buffer.byteLength(body),
        'access-control-allow-origin': '*',
        ...route.headers,
      });
      res.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  const launcherArgs = (engineFlags = []) => [
    '--ca-file', certs.ca,
    ...hosts.flatMap((h) => ['--connect-to', `${h}:443:127.0.0.1:${port}`]),
    '--webEngineArgs',
    `--host-resolver-rules=${hosts.map((h) => `MAP ${h} 127.0.0.1:${port}`).join(',')}`,
    `--ignore-certificate-errors-spki-list=${certs.spki}`,
    ...engineFlags,
  ];
  return { port, requests, launcherArgs, close: () => new Promise((resolve) => server.close(resolve)) };
}
