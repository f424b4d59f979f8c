// A loopback HTTPS server that answers under real host names: a throwaway CA with one
// certificate for the given hosts, routes by host and path, and the launcher arguments that
// send both its back end (--ca-file, --connect-to) and its web engine (host mapping and the
// certificate's key pinned) to it. Every request is recorded.
import https from 'node:https';
import { tempFolder } from './app.mjs';
import { makeCertificates } from './certificates.mjs';
import zlib from 'node:zlib';


/**
 * Starts the mirror. `route(request)` answers { status?, type?, body } or null (404) for
 * { host, path, query: URLSearchParams }. `engineHosts` are the hosts the page itself loads
 * from (pictures); the back end reaches every host.
 */
export async function startTlsMirror({ hosts, engineHosts = [], route }) {
  const dir = tempFolder('quarn-mirror-');
  const certs = makeCertificates(dir, hosts);
  const requests = [];
  const server = https.createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    const url = new URL(req.url, `https://${req.headers.host}`);
    const host = req.headers.host.replace(/:\d+$/, '');
    requests.push({ method: req.method, host, path: url.pathname, query: url.search, referer: req.headers.referer ?? null });
    const answer = route({ host, path: url.pathname, query: url.searchParams });
    if (!answer) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(answer.status ?? 200, { 'content-type': answer.type ?? 'application/json' });
    res.end(answer.body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const port = server.address().port;
  const launcherArgs = [
    '--ca-file', certs.ca,
    ...hosts.flatMap((h) => ['--connect-to', `${h}:443:127.0.0.1:${port}`]),
  ];
  if (engineHosts.length) {
    launcherArgs.push(
      '--webEngineArgs',
      `--host-resolver-rules=${engineHosts.map((h) => `MAP ${h} 127.0.0.1:${port}`).join(',')}`,
      `--ignore-certificate-errors-spki-list=${certs.spki}`,
    );
  }
  return { port, requests, launcherArgs, close: () => new Promise((r) => server.close(r)) };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A square PNG picture: a diagonal gradient between two colours ([r, g, b] each). */
export function gradientPng(size, from, to) {
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 3);
    for (let x = 0; x < size; x++) {
      const t = (x + y) / (2 * (size - 1));
      for (let c = 0; c < 3; c++) row[1 + x * 3 + c] = Math.round(from[c] + (to[c] - from[c]) * t);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // truecolour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
