// Moves a fresh build into dist/ file by file: a file whose bytes did not change is left as it
// was (with its time), so that the back end's build, which embeds dist/, has nothing to redo when
// the page did not change. Files the new build no longer has are removed.
// Run: node scripts/sync-dist.mjs FRESH_DIR dist
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, rmdirSync } from 'node:fs';
import path from 'node:path';

const [fresh, dist] = process.argv.slice(2);
if (!fresh || !dist) {
  console.error('usage: node scripts/sync-dist.mjs FRESH_DIR DIST_DIR');
  process.exit(2);
}

function files(dir, prefix = '') {
  if (!existsSync(dir)) return [];
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? files(path.join(dir, e.name), path.join(prefix, e.name)) : [path.join(prefix, e.name)],
  );
}

const wanted = new Set(files(fresh));
for (const rel of wanted) {
  const from = path.join(fresh, rel);
  const to = path.join(dist, rel);
  if (existsSync(to) && readFileSync(to).equals(readFileSync(from))) continue;
  mkdirSync(path.dirname(to), { recursive: true });
  // written beside and renamed, so dist/ never holds half a file
  copyFileSync(from, `${to}.part`);
  renameSync(`${to}.part`, to);
}
for (const rel of files(dist)) {
  if (!wanted.has(rel)) rmSync(path.join(dist, rel));
}
// folders left empty, deepest first
const folders = (dir) =>
  readdirSync(dir, { withFileTypes: true })
    .filter((e) => e.isDirectory())
    .flatMap((e) => [...folders(path.join(dir, e.name)), path.join(dir, e.name)]);
for (const dir of folders(dist)) if (readdirSync(dir).length === 0) rmdirSync(dir);
rmSync(fresh, { recursive: true, force: true });
