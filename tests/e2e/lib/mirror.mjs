// A loopback HTTPS server that answers under the real host names of the game's downloads
// (the launcher under test reaches it through --connect-to and trusts its test CA), and a
// small game version published on it: the official version list, a profile, a client jar,
// a library and an asset index with its objects, each with its real SHA-1.
import { createHash } from 'node:crypto';
import https from 'node:https';
import { makeCertificates } from './certificates.mjs';

export const GAME_HOSTS = ['piston-meta.mojang.com', 'piston-data.mojang.com', 'libraries.minecraft.net', 'resources.download.minecraft.net'];

const sha1 = (body) => createHash('sha1').update(body).digest('hex');

/** Starts the server; resolves with { port, ca, serve(url, body), hold(url), requests, close(), launcherArgs }. */
export async function startMirror(dir, hosts = GAME_HOSTS) {
  const certs = makeCertificates(dir, hosts);
  const routes = new Map();
  const held = new Map();
  const requests = [];
  const server = https.createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    const url = `https://${req.headers.host.replace(/:\d+$/, '')}${req.url}`;
    requests.push(url);
    const body = routes.get(url);
    if (body === undefined) {
      res.writeHead(404);
      res.end();
      return;
    }
    const answer = () => {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': body.length });
      res.end(body);
    };
    const gate = held.get(url);
    if (gate) gate.waiting.push(answer);
    else answer();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  return {
    port,
    ca: certs.ca,
    requests,
    /** Serves `body` at `url`; answers its SHA-1. */
    serve(url, body) {
      const bytes = Buffer.from(body);
      routes.set(url, bytes);
      return { sha1: sha1(bytes), size: bytes.length };
    },
    /** Keeps the answers to `url` back until the returned release is called. */
    hold(url) {
      const gate = { waiting: [] };
      held.set(url, gate);
      return () => {
        held.delete(url);
        for (const answer of gate.waiting.splice(0)) answer();
      };
    },
    launcherArgs: ['--ca-file', certs.ca, ...hosts.flatMap((h) => ['--connect-to', `${h}:443:127.0.0.1:${port}`])],
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/**
 * Publishes game version `id` (a release) in the version list `listed` (entries of the official
 * list, newest first; `id` among them or put first), with a profile that asks for Java
 * `javaMajor`. Its client jar is `clientJar` (a stand-in text by default) started at
 * `mainClass`, with the profile's `arguments` when given. Answers the URL of its client jar,
 * which a test may hold back.
 */
export function publishGameVersion(
  mirror,
  { id, listed = [], javaMajor = 21, clientJar = `client ${id}`, mainClass = 'net.minecraft.client.main.Main', args },
) {
  const clientUrl = `https://piston-data.mojang.com/v1/objects/${sha1(clientJar)}/client.jar`;
  const client = mirror.serve(clientUrl, clientJar);
  const libPath = 'org/quarn/fixture/1.0/fixture-1.0.jar';
  const lib = mirror.serve(`https://libraries.minecraft.net/${libPath}`, 'fixture library');
  const objects = {};
  for (const [name, body] of [['minecraft/lang/es_es.json', '{"menu.play":"Jugar"}'], ['minecraft/sounds/click.ogg', 'click']]) {
    const { sha1: hash, size } = mirror.serve(`https://resources.download.minecraft.net/${sha1(body).slice(0, 2)}/${sha1(body)}`, body);
    objects[name] = { hash, size };
  }
  const indexText = JSON.stringify({ objects });
  const indexUrl = `https://piston-meta.mojang.com/v1/packages/${sha1(indexText)}/17.json`;
  const index = mirror.serve(indexUrl, indexText);
  const profileText = JSON.stringify({
    id,
    type: 'release',
    mainClass,
    ...(args && { arguments: args }),
    javaVersion: { component: 'java-runtime', majorVersion: javaMajor },
    downloads: { client: { url: clientUrl, sha1: client.sha1, size: client.size } },
    assetIndex: { id: '17', url: indexUrl, sha1: index.sha1, size: index.size, totalSize: 30 },
    assets: '17',
    libraries: [{ name: 'org.quarn:fixture:1.0', downloads: { artifact: { path: libPath, url: `https://libraries.minecraft.net/${libPath}`, sha1: lib.sha1, size: lib.size } } }],
  });
  const profileUrl = `https://piston-meta.mojang.com/v1/packages/${sha1(profileText)}/${id}.json`;
  const profile = mirror.serve(profileUrl, profileText);
  const entry = { id, type: 'release', url: profileUrl, time: '2024-01-01T00:00:00+00:00', releaseTime: '2024-01-01T00:00:00+00:00', sha1: profile.sha1, complianceLevel: 1 };
  const versions = listed.some((v) => v.id === id) ? listed.map((v) => (v.id === id ? entry : v)) : [entry, ...listed];
  mirror.serve('https://piston-meta.mojang.com/mc/game/version_manifest_v2.json', JSON.stringify({ latest: { release: id, snapshot: id }, versions }));
  return { clientUrl };
}
