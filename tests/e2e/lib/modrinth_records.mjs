// Shapes of the Modrinth catalogue's real records that the end-to-end specs answer with.

/**
 * `project` (a record of GET /v2/project) as a hit of the catalogue's search, in the shape of the
 * real search answer `search`'s hits, by `author`.
 */
export function projectAsHit(search, project, author) {
  return {
    ...search.hits[0],
    project_id: project.id,
    slug: project.slug,
    title: project.title,
    description: project.description,
    icon_url: project.icon_url,
    downloads: project.downloads,
    author,
    gallery: [],
    featured_gallery: null,
  };
}

/**
 * The versions of `versions` that a version list asked with `query` (URLSearchParams) answers,
 * as the catalogue does: only those with one of the asked game versions and loaders.
 */
export function versionList(versions, query) {
  const wanted = (key) => (query.has(key) ? JSON.parse(query.get(key)) : null);
  const games = wanted('game_versions');
  const loaders = wanted('loaders');
  return versions.filter(
    (v) => (!games || games.some((g) => v.game_versions.includes(g))) && (!loaders || loaders.some((l) => v.loaders.includes(l))),
  );
}
