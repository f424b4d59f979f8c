// Catalogue answers for the content centre's view tests: hits made from the real Modrinth and
// CurseForge records of ../shared/fixtures/real (with stand-ins when that folder is absent),
// version lists, inspection answers, and project icons drawn in the page and served under the
// catalogues' CDN hosts.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { sourceDir } from './harness.mjs';

export const realDir = path.resolve(sourceDir, '..', 'shared', 'fixtures', 'real');

function readReal(rel) {
  const file = path.join(realDir, rel);
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null;
}

/** A hit in the shape both catalogue searches answer. */
export function hit(fields = {}) {
  return {
    project_id: 'AAAAAAAA',
    title: 'Proyecto',
    description: 'Descripción del proyecto.',
    icon_url: null,
    downloads: 1000,
    author: 'autor',
    project_type: 'mod',
    featured_gallery: null,
    gallery: [],
    ...fields,
  };
}

// Stand-ins for hits beyond the real records, so that a page holds its full twelve cards.
const EXTRA = [
  ['XR8aZ2qM', 'Cielos de Aurora', 'Shaders ligeros con nubes volumétricas y reflejos de agua suaves para equipos modestos.', 'shader', 812_400, 'lumen'],
  ['Hq3TbB7e', 'Texturas Clásicas 16x', 'Un paquete de recursos fiel al estilo original, con bloques y objetos redibujados a mano.', 'resourcepack', 1_204_500, 'pixelmaker'],
  ['Nn9wYv1K', 'Aldeas Vivas', 'Aldeanos con oficios nuevos, mercados y rutas comerciales entre pueblos cercanos.', 'mod', 356_780, 'villa_dev'],
  ['Pq2LmC8d', 'Supervivencia Extrema', 'Modpack de supervivencia exigente con estaciones, sed, temperatura y jefes nuevos.', 'modpack', 98_120, 'hardcore_team'],
  ['Jk5RtV0s', 'Estructuras del Norte', 'Data pack con fortalezas nevadas, templos en los fiordos y botines equilibrados.', 'datapack', 45_300, 'nordica'],
  ['Zs7UqW4x', 'Isla del Faro', 'Mundo de aventura con una isla, un faro abandonado y una historia en tres capítulos.', 'world', 12_870, 'mapas_lr'],
];

// The project records carry a team id instead of an author's name.
const AUTHORS = { gvQqBUqZ: 'jellysquid3', mOgUt4GM: 'Prospector', '9s6osm5g': 'shedaniel' };

/** Twelve Modrinth hits: the real search answer, the other real project records, then stand-ins. */
export function modrinthHits() {
  const searched = realModrinthSearch().hits;
  const projects = (readReal('modrinth/api-v2-projects.json') ?? []).filter((p) => !searched.some((h) => h.project_id === p.id));
  const more = projects.map((p) =>
    hit({
      project_id: p.id,
      title: p.title,
      description: p.description,
      icon_url: p.icon_url ?? null,
      downloads: p.downloads,
      author: AUTHORS[p.id] ?? 'modrinth',
      project_type: p.project_type,
    }),
  );
  const extra = EXTRA.map(([id, title, description, type, downloads, author]) =>
    hit({ project_id: id, title, description, project_type: type, downloads, author, icon_url: `https://cdn.modrinth.com/data/${id}/icon.png` }),
  );
  return [...searched, ...more, ...extra].slice(0, 12);
}

/** Twelve CurseForge hits: the real mod records first (numeric ids), then stand-ins. */
export function curseForgeHits() {
  // A record exported without its display name is left out.
  const mods = (readReal('curseforge/mcim-export-mods.json') ?? []).filter((m) => !/^project-\d+$/.test(m.name));
  const real = mods.map((m) =>
    hit({
      project_id: String(m._id),
      title: m.name,
      description: m.summary,
      icon_url: m.logo?.thumbnailUrl ?? null,
      downloads: m.downloadCount,
      author: m.authors?.[0]?.name ?? 'curseforge',
      project_type: 'mod',
    }),
  );
  const extra = EXTRA.concat(EXTRA).map(([, title, description, type, downloads, author], i) =>
    hit({
      project_id: String(880_000 + i),
      title: i < EXTRA.length ? title : `${title} II`,
      description,
      project_type: type,
      downloads: downloads * (i + 1),
      author,
      icon_url: `https://media.forgecdn.net/avatars/thumbnails/${880 + i}/icon.png`,
    }),
  );
  return [...real, ...extra].slice(0, 12);
}

/** The real Modrinth search answer, as the back end passes it on (nine fields a hit). */
export function realModrinthSearch() {
  const body = readReal('modrinth/api-v2-search.json');
  if (!body) return { hits: [hit({ project_id: 'P7dR8mSH', title: 'Fabric API' })], total_hits: 1 };
  return {
    hits: body.hits.map((h) =>
      hit({
        project_id: h.project_id,
        title: h.title,
        description: h.description,
        icon_url: h.icon_url,
        downloads: h.downloads,
        author: h.author,
        project_type: h.project_type,
        featured_gallery: h.featured_gallery,
        gallery: h.gallery,
      }),
    ),
    total_hits: body.total_hits,
  };
}

export function versionEntry(fields = {}) {
  return {
    id: 'V0000001',
    name: 'Versión',
    versionNumber: '1.0.0',
    gameVersions: ['1.21.4'],
    loaders: ['fabric'],
    channel: 'release',
    publishedAt: '2024-11-05T10:00:00Z',
    ...fields,
  };
}

/** A modpack's version list, newest first, over several game versions, loaders and channels. */
export function modpackVersions(count = 30) {
  const games = ['1.21.4', '1.21.1', '1.20.1', '1.20.4', '1.19.2'];
  const loaders = [['fabric'], ['fabric', 'quilt'], ['neoforge'], ['forge']];
  const channels = ['release', 'release', 'beta', 'alpha'];
  return Array.from({ length: count }, (_, i) => {
    const game = games[i % games.length];
    return versionEntry({
      id: `V${String(count - i).padStart(7, '0')}`,
      name: `Supervivencia Extrema ${5 - Math.floor(i / 8)}.${(count - i) % 8}.0`,
      versionNumber: `${5 - Math.floor(i / 8)}.${(count - i) % 8}.0+${game}`,
      gameVersions: i % 3 === 0 ? [game, '1.21.3', '1.21.2', '1.21', '1.20.6'] : [game],
      loaders: loaders[i % loaders.length],
      channel: channels[i % channels.length],
      publishedAt: i === 4 ? 'not a date' : new Date(Date.UTC(2024, 11 - (i % 12), 28 - i)).toISOString(),
    });
  });
}

export function compatibility(fields = {}) {
  return {
    projectId: 'AANobbMI',
    title: 'Sodium',
    projectType: 'mod',
    supportedLoaders: ['Fabric', 'Quilt', 'NeoForge'],
    gameVersions: ['1.21.4', '1.21.1', '1.20.1'],
    recommendedLoader: 'Fabric',
    recommendedGameVersion: '1.21.4',
    latestVersionId: 'V0000009',
    ...fields,
  };
}

/** Answers `fetch_minecraft_versions`: releases newest first, a snapshot before every tenth. */
export function minecraftVersions(releases = 46) {
  const list = [];
  for (let i = 0; i < releases; i++) {
    if (i % 10 === 0) list.push({ id: `24w${40 - i}a`, type: 'snapshot', releaseTime: '' });
    list.push({ id: `1.${30 - Math.floor(i / 5)}.${i % 5}`, type: 'release', releaseTime: '' });
  }
  return list;
}

// Colours of the drawn project icons.
const PALETTE = [
  ['#0ea5e9', '#6366f1'],
  ['#22c55e', '#0f766e'],
  ['#f97316', '#be123c'],
  ['#a855f7', '#4338ca'],
  ['#eab308', '#c2410c'],
  ['#14b8a6', '#1d4ed8'],
];

// The icons are drawn once by the page's canvas and kept for every later page: drawing and
// encoding them takes seconds on a busy machine.
let drawnIcons = null;

async function drawIcons(page) {
  const pngs = await page.evaluate(async (palette) => {
    const out = [];
    for (const [from, to] of palette) {
      const c = new OffscreenCanvas(96, 96);
      const g = c.getContext('2d');
      const grad = g.createLinearGradient(0, 0, 96, 96);
      grad.addColorStop(0, from);
      grad.addColorStop(1, to);
      g.fillStyle = grad;
      g.fillRect(0, 0, 96, 96);
      g.fillStyle = 'rgba(255,255,255,0.88)';
      g.beginPath();
      g.moveTo(48, 18);
      g.lineTo(76, 34);
      g.lineTo(76, 62);
      g.lineTo(48, 78);
      g.lineTo(20, 62);
      g.lineTo(20, 34);
      g.closePath();
      g.fill();
      g.fillStyle = 'rgba(0,0,0,0.18)';
      g.beginPath();
      g.moveTo(48, 48);
      g.lineTo(76, 34);
      g.lineTo(76, 62);
      g.lineTo(48, 78);
      g.closePath();
      g.fill();
      const blob = await c.convertToBlob({ type: 'image/png' });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      out.push(btoa(String.fromCharCode(...bytes)));
    }
    return out;
  }, PALETTE);
  return pngs.map((b) => Buffer.from(b, 'base64'));
}

/**
 * Serves a drawn PNG for every icon request to the catalogues' CDN hosts (the harness refuses
 * every other request off the loopback host). `hold` keeps the answers back until released,
 * to watch the grid while its icons are still loading.
 */
export async function serveIcons(page, { hold = false } = {}) {
  drawnIcons ??= await drawIcons(page);
  const bodies = drawnIcons;
  const held = [];
  let holding = hold;
  const requests = [];
  let n = 0;
  const answer = (route) => route.fulfill({ status: 200, contentType: 'image/png', body: bodies[n++ % bodies.length] });
  const handler = (route) => {
    requests.push({ url: route.request().url(), referer: route.request().headers().referer ?? null });
    if (holding) held.push(route);
    else return answer(route);
  };
  for (const host of ['https://cdn.modrinth.com/**', 'https://media.forgecdn.net/**']) await page.route(host, handler);
  return {
    requests,
    release: async () => {
      holding = false;
      await Promise.all(held.splice(0).map(answer));
    },
    held: () => held.length,
    stop: async () => {
      for (const host of ['https://cdn.modrinth.com/**', 'https://media.forgecdn.net/**']) await page.unroute(host, handler);
    },
  };
}
