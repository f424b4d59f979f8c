/*
 * Serves browsing of Modrinth: a search, a project's version list and a compatibility summary. The
 * three entry points at the end check their input, build an HTTP client, fetch, and pass the
 * answer to functions that do no network access themselves, such as modrinth_version_entries and
 * modrinth_compatibility. Loader names from the catalogue are parsed and narrowed to mod loaders
 * on the way. A failing step ends the call with its error, and no state is kept between calls.
 */
#include "modrinth/browse.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/percent.h"
#include "base/text.h"
#include "content/loader_names.h"
#include "modrinth/api.h"
#include "modrinth/hosts.h"
#include "security/fetch.h"

namespace quarn::modrinth {

namespace {

// The search facet of each project type the page may ask for. Worlds are published on Modrinth
// as modpacks.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kProjectTypeFacets = {{
    {"mod", "mod"},
    {"modpack", "modpack"},
    {"resourcepack", "resourcepack"},
    {"shader", "shader"},
    {"datapack", "datapack"},
    {"world", "modpack"},
}};

// Each group gets an inner array of its own, which Modrinth combines with AND: project_type:mod
// and versions:1.20.1 give [["project_type:mod"],["versions:1.20.1"]]. Inside one shared inner
// array they would mean OR.
std::string facets_text(const std::vector<std::string>& groups) {
  json::Writer w;
  w.begin_array();
  for (const auto& group : groups) {
    w.begin_array();
    w.string(group);
    w.end_array();
  }
  w.end_array();
  return w.take();
}

// Adds to what out already holds, in order of first appearance and without duplicates; names that
// are not mod loaders are skipped.
void append_game_loaders(std::vector<instances::Loader>& out, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    auto loader = content::parse_loader_name(name);
    if (loader && content::is_mod_loader(*loader) && std::find(out.begin(), out.end(), *loader) == out.end())
      out.push_back(*loader);
  }
}

// Yields nothing when no name is a mod loader, which lets modrinth_compatibility fall back on the
// supported list.
std::optional<instances::Loader> first_game_loader(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    auto loader = content::parse_loader_name(name);
    if (loader && content::is_mod_loader(*loader)) return loader;
  }
  return std::nullopt;
}

// The id goes in unencoded, so the callers here validate it first.
std::string project_url(std::string_view project_id) {
  return std::string(MODRINTH_API_BASE) + "/project/" + std::string(project_id);
}

}  // namespace

Result<std::string> modrinth_search_url(const content::ContentSearchQuery& query) {
  if (!query.in_bounds()) return fail("Parámetros de búsqueda inválidos.");

  std::vector<std::string> groups;
  // The type is looked up rather than passed through: "world" becomes project_type:modpack, and an
  // unlisted type is refused.
  auto type = std::find_if(kProjectTypeFacets.begin(), kProjectTypeFacets.end(),
                           [&](const auto& row) { return row.first == query.project_type; });
  if (type == kProjectTypeFacets.end()) return fail("Tipo de contenido no soportado.");
  groups.push_back("project_type:" + std::string(type->second));

  // Trimmed here because validate_minecraft_version takes its text untrimmed; a blank version
  // means no filter.
  const std::string_view version = trim_unicode(query.version);
  if (!version.empty()) {
    QUARN_CHECK(validate_minecraft_version(version));
    groups.push_back("versions:" + std::string(version));
  }

  const std::string_view loader_text = trim_unicode(query.loader);
  if (!loader_text.empty()) {
    const std::optional<instances::Loader> loader = instances::loader_from_name(loader_text);
    // A known loader that is not a mod loader is refused too, instead of the filter being dropped
    // silently.
    if (!loader || !content::is_mod_loader(*loader)) return fail("Filtro de cargador inválido.");
    groups.push_back("categories:" + instances::lowercase_loader_name(*loader));
  }

  // The encoding is needed for the free query text and for the brackets and quotes in the facets.
  return std::string(MODRINTH_API_BASE) + "/search?" +
         form_urlencode({{"query", query.query},
                         {"facets", facets_text(groups)},
                         {"limit", std::to_string(query.page_size())},
                         {"offset", std::to_string(query.offset)},
                         {"index", "relevance"}});
}

Result<content::CatalogueSearchPage> read_modrinth_search_result(std::string_view body) {
  auto result = json::from_text<content::CatalogueSearchPage>(body);
  if (!result) return fail("Respuesta de Modrinth inválida: " + result.error());
  return std::move(result).value();
}

std::vector<content::ContentVersionEntry> modrinth_version_entries(
    const std::vector<ModrinthVersion>& versions) {
  std::vector<content::ContentVersionEntry> entries;
  // The cap keeps the leading entries, so the order of the list received decides which ones drop
  // out.
  const std::size_t count = std::min(versions.size(), kMaxListedVersions);
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ModrinthVersion& v = versions[i];
    // Trimming only decides whether the name is blank; otherwise the name is passed on as written.
    // A version with a blank name and the number 1.2.0 is shown as 1.2.0.
    entries.push_back(content::ContentVersionEntry{
        v.id,
        trim_unicode(v.name).empty() ? v.version_number : v.name,
        v.version_number,
        v.game_versions,
        v.loaders,
        v.version_type.empty() ? std::string("release") : v.version_type,
        v.date_published,
    });
  }
  return entries;
}

content::ProjectCompatibility modrinth_compatibility(const std::string& project_id,
                                                     const ModrinthProject& project,
                                                     const std::vector<ModrinthVersion>& versions) {
  content::ProjectCompatibility out;
  out.project_id = project_id;
  out.title = project.title;
  out.project_type = project.project_type;

  // The project's own list speaks for it; its versions are asked only when it names no loader.
  append_game_loaders(out.supported_loaders, project.loaders);
  // Repeats are removed across versions as well, so ten versions that name Fabric add it once.
  if (out.supported_loaders.empty())
    for (const auto& version : versions) append_game_loaders(out.supported_loaders, version.loaders);

  auto first_supported = [&]() -> std::optional<instances::Loader> {
    if (out.supported_loaders.empty()) return std::nullopt;
    return out.supported_loaders.front();
  };
  // The first version is taken as the latest, so this relies on the order of the list received.
  // With no versions the pointer is null, and the fields below fall back on the project or keep
  // their defaults.
  const ModrinthVersion* latest = versions.empty() ? nullptr : &versions.front();
  // The latest version's loader wins over the project's order: with Forge and Fabric supported and
  // a latest version for Fabric, Fabric is recommended. It stays empty when neither source names a
  // mod loader.
  out.recommended_loader = latest ? first_game_loader(latest->loaders) : std::nullopt;
  if (!out.recommended_loader) out.recommended_loader = first_supported();

  if (latest && !latest->game_versions.empty())
    out.recommended_game_version = latest->game_versions.front();
  else if (!project.game_versions.empty())
    out.recommended_game_version = project.game_versions.back();

  // Newest first: the catalogue lists a project's game versions oldest first.
  out.game_versions.assign(project.game_versions.rbegin(), project.game_versions.rend());
  if (latest) out.latest_version_id = latest->id;
  return out;
}

Result<content::CatalogueSearchPage> search_modrinth(const content::ContentSearchQuery& query,
                                                     const framework::NetworkOverrides* overrides) {
  // The query is checked while its URL is built, so a bad one fails before a client is created.
  QUARN_TRY(const std::string url, modrinth_search_url(query));
  QUARN_TRY(const auto client, security::build_http_client(kBrowseTimeoutSeconds, overrides));
  QUARN_TRY(const std::string body,
            security::fetch_bytes_capped(*client, url, MODRINTH_API_HOSTS, kModrinthApiMaxBytes));
  return read_modrinth_search_result(body);
}

Result<std::vector<content::ContentVersionEntry>> list_modrinth_versions(
    std::string_view project_id, const framework::NetworkOverrides* overrides) {
  QUARN_TRY(const std::string id, validate_modrinth_id(project_id));
  QUARN_TRY(const auto client, security::build_http_client(kBrowseTimeoutSeconds, overrides));
  QUARN_TRY(const auto versions, fetch_modrinth_versions(*client, project_url(id) + "/version"));
  return modrinth_version_entries(versions);
}

Result<content::ProjectCompatibility> inspect_modrinth_project(std::string_view project_id,
                                                               const framework::NetworkOverrides* overrides) {
  QUARN_TRY(const std::string id, validate_modrinth_id(project_id));
  QUARN_TRY(const auto client, security::build_http_client(kBrowseTimeoutSeconds, overrides));
  // The two requests run one after the other, and a failure of either fails the whole call, so no
  // half-filled summary is returned.
  QUARN_TRY(const ModrinthProject project, fetch_modrinth_project(*client, project_url(id)));
  QUARN_TRY(const auto versions, fetch_modrinth_versions(*client, project_url(id) + "/version"));
  return modrinth_compatibility(id, project, versions);
}

}  // namespace quarn::modrinth
