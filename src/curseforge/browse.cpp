/*
 * Answers catalogue searches, project lookups and version lists from CurseForge in the records the
 * front end shows. Each of the three commands resolves the API key, builds a client, fetches and
 * decodes, and stops at the first step that fails. The conversions from CurseForge's records to
 * the catalogue's are separate functions that make no requests and cannot report a failure:
 * unknown or absent values get a default or are left out.
 */
#include "curseforge/browse.h"

#include <algorithm>
#include <utility>

#include "base/percent.h"
#include "base/text.h"
#include "content/loader_names.h"
#include "curseforge/api.h"
#include "curseforge/api_key.h"
#include "security/http_client.h"

namespace quarn::curseforge {

namespace {

constexpr std::uint32_t kMinecraftGameId = 432;
constexpr std::uint64_t kBrowseTimeoutSeconds = 30;

struct ClassWord {
  std::uint32_t class_id;
  std::string_view word;
};
// Read in both directions: project_type_of_class goes from id to word, and curseforge_search_url
// from word to id. Ids and words must therefore each stay unique.
constexpr std::array<ClassWord, 6> kClasses = {{
    {6, "mod"},
    {12, "resourcepack"},
    {17, "world"},
    {4471, "modpack"},
    {6552, "shader"},
    {6945, "datapack"},
}};

// The reverse of cf_mod_loader_type in api.cpp, whose numbers it must match. A number outside the
// four gives no loader, and to_project_compatibility then leaves it out of the list.
std::optional<instances::Loader> loader_of_type(std::optional<std::uint32_t> mod_loader) {
  if (!mod_loader) return std::nullopt;
  switch (*mod_loader) {
    case 1:
      return instances::Loader::Forge;
    case 4:
      return instances::Loader::Fabric;
    case 5:
      return instances::Loader::Quilt;
    case 6:
      return instances::Loader::NeoForge;
    default:
      return std::nullopt;
  }
}

// The loader words of a file's tags. The words are ASCII, and no other character lower-cases
// into one of their letters alone, so ASCII lower-casing decides as full lower-casing would.
bool is_loader_word(std::string_view tag) {
  // Knowing the name is not enough: the loader must also count as a mod loader, or the tag is not
  // listed among a file's loaders.
  const std::optional<instances::Loader> loader = instances::loader_from_name(tag);
  return loader && content::is_mod_loader(*loader);
}

// Every number other than 2 and 3 reads as a release, including ones the catalogue might add
// later.
std::string channel_of(std::uint32_t release_type) {
  if (release_type == 3) return "alpha";
  if (release_type == 2) return "beta";
  return "release";
}

std::string project_url(std::uint64_t project_id) {
  return std::string(CURSEFORGE_API_BASE) + "/mods/" + std::to_string(project_id);
}

Result<std::shared_ptr<security::HttpClient>> browse_client(const framework::NetworkOverrides* overrides) {
  return security::build_http_client(kBrowseTimeoutSeconds, overrides);
}

}  // namespace

std::string project_type_of_class(std::optional<std::uint32_t> class_id) {
  if (class_id)
    for (const ClassWord& c : kClasses)
      if (c.class_id == *class_id) return std::string(c.word);
  return "mod";
}

Result<std::string> curseforge_search_url(const content::ContentSearchQuery& query) {
  // The word must match exactly, with no trimming or change of case. An unknown one fails rather
  // than falling back to mod, as project_type_of_class does in the other direction.
  const auto cls = std::find_if(kClasses.begin(), kClasses.end(),
                                [&](const ClassWord& c) { return c.word == query.project_type; });
  if (cls == kClasses.end()) return fail("Tipo de contenido de CurseForge no soportado.");
  // Values are collected unescaped and form_urlencode escapes them together at the end, so a
  // search text holding \"&\" or \"=\" stays one value. Escaping them here as well would encode
  // them twice.
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"gameId", std::to_string(kMinecraftGameId)},
      {"classId", std::to_string(cls->class_id)},
      {"sortField", "2"},
      {"sortOrder", "desc"},
      {"pageSize", std::to_string(query.page_size())},
      {"index", std::to_string(query.offset)},
  };
  // Blank filters are left out of the address rather than sent empty. The same holds for the game
  // version and for a loader without a CurseForge number, where the search is simply not narrowed
  // by loader.
  if (const std::string_view text = trim_unicode(query.query); !text.empty())
    pairs.emplace_back("searchFilter", std::string(text));
  if (const std::string_view version = trim_unicode(query.version); !version.empty())
    pairs.emplace_back("gameVersion", std::string(version));
  if (const auto loader = cf_mod_loader_type(query.loader))
    pairs.emplace_back("modLoaderType", std::to_string(*loader));
  return std::string(CURSEFORGE_API_BASE) + "/mods/search?" + form_urlencode(pairs);
}

content::CatalogueSearchPage to_search_result(const CfSearchResponse& response) {
  content::CatalogueSearchPage result;
  result.total_hits = response.pagination.total_count;
  result.hits.reserve(response.data.size());
  for (const CfMod& mod : response.data) {
    content::CatalogueHit hit;
    hit.project_id = std::to_string(mod.id);
    hit.title = mod.name;
    hit.description = mod.summary;
    if (mod.logo) hit.icon_url = mod.logo->url;
    hit.downloads = mod.download_count;
    hit.author = mod.authors.empty() ? "CurseForge" : mod.authors.front().name;
    hit.project_type = project_type_of_class(mod.class_id);
    // Screenshots without an address are skipped, so the featured image is the first usable one:
    // if only the second and third of three have addresses, the gallery holds two and the second
    // shot is featured.
    for (const CfAsset& shot : mod.screenshots)
      if (shot.url) hit.gallery.push_back(*shot.url);
    if (!hit.gallery.empty()) hit.featured_gallery = hit.gallery.front();
    result.hits.push_back(std::move(hit));
  }
  return result;
}

// Collects loaders and game versions without repeats, in the order they first appear, and
// recommends the first of each. Indexes of 1.20.1 Forge, 1.20.1 Fabric and 1.19.2 Forge give
// loaders Forge, Fabric and versions 1.20.1, 1.19.2, with Forge and 1.20.1 recommended. An index
// without a known loader still adds its game version.
content::ProjectCompatibility to_project_compatibility(const CfMod& mod) {
  content::ProjectCompatibility out;
  out.project_id = std::to_string(mod.id);
  out.title = mod.name;
  out.project_type = project_type_of_class(mod.class_id);
  for (const CfFileIndex& index : mod.latest_files_indexes) {
    if (const auto loader = loader_of_type(index.mod_loader)) {
      if (std::find(out.supported_loaders.begin(), out.supported_loaders.end(), *loader) ==
          out.supported_loaders.end())
        out.supported_loaders.push_back(*loader);
    }
    if (std::find(out.game_versions.begin(), out.game_versions.end(), index.game_version) ==
        out.game_versions.end())
      out.game_versions.push_back(index.game_version);
  }
  if (!out.supported_loaders.empty()) out.recommended_loader = out.supported_loaders.front();
  if (!out.game_versions.empty()) out.recommended_game_version = out.game_versions.front();
  // Taken from latest_files, not from the indexes read above; a project without such files keeps
  // the field's default.
  if (!mod.latest_files.empty()) out.latest_version_id = std::to_string(mod.latest_files.front().id);
  return out;
}

content::ContentVersionEntry to_version_entry(const CfFile& file) {
  content::ContentVersionEntry entry;
  entry.id = std::to_string(file.id);
  // A display name of nothing but white space counts as missing, so the picker shows the file name
  // instead of an empty row. A usable one is kept untrimmed.
  entry.name = trim_unicode(file.display_name).empty() ? file.file_name : file.display_name;
  entry.version_number = file.file_name;
  // CurseForge mixes loaders, game versions and other words in one list. Tags \"1.20.1\",
  // \"Forge\" and \"Client\" give one version and one loader, and \"Client\" is dropped because it
  // is neither a loader nor starts with a digit. The emptiness test must precede front(), which is
  // undefined on an empty string.
  for (const std::string& tag : file.game_versions) {
    if (is_loader_word(tag))
      entry.loaders.push_back(tag);
    else if (!tag.empty() && tag.front() >= '0' && tag.front() <= '9')
      entry.game_versions.push_back(tag);
  }
  entry.channel = channel_of(file.release_type);
  entry.published_at = file.file_date;
  return entry;
}

Result<content::CatalogueSearchPage> search_curseforge(const content::ContentSearchQuery& query,
                                                       const framework::NetworkOverrides* overrides) {
  // Bounds are checked before the key is looked up, so a bad query never touches the keyring. An
  // unsupported project type is found only after the key, but still before a client is built.
  if (!query.in_bounds()) return fail("Parámetros de búsqueda inválidos.");
  QUARN_TRY(const std::string key, resolve_curseforge_api_key());
  QUARN_TRY(const std::string url, curseforge_search_url(query));
  QUARN_TRY(const auto client, browse_client(overrides));
  QUARN_TRY(const CfSearchResponse response, fetch_cf_record<CfSearchResponse>(*client, key, url));
  return to_search_result(response);
}

Result<content::ProjectCompatibility> inspect_curseforge_project(
    std::uint64_t project_id, const framework::NetworkOverrides* overrides) {
  QUARN_TRY(const std::string key, resolve_curseforge_api_key());
  QUARN_TRY(const auto client, browse_client(overrides));
  QUARN_TRY(const CfMod mod, fetch_cf_project(*client, key, project_url(project_id)));
  return to_project_compatibility(mod);
}

Result<std::vector<content::ContentVersionEntry>> list_curseforge_versions(
    std::uint64_t project_id, const framework::NetworkOverrides* overrides) {
  QUARN_TRY(const std::string key, resolve_curseforge_api_key());
  QUARN_TRY(const auto client, browse_client(overrides));
  // Asks for a single page of 40 files and follows no further pages, so a project with more files
  // is listed only in part. The entries keep the order of the answer.
  QUARN_TRY(const std::vector<CfFile> files,
            fetch_cf_file_list(*client, key, project_url(project_id) + "/files?pageSize=40"));
  std::vector<content::ContentVersionEntry> entries;
  entries.reserve(files.size());
  for (const CfFile& file : files) entries.push_back(to_version_entry(file));
  return entries;
}

}  // namespace quarn::curseforge
