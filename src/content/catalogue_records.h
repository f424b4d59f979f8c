#pragma once
// The records both catalogues answer the front end with, so that one list, one pager and one set
// of dialogs serve Modrinth and CurseForge alike: the search request and its page of hits, a
// project's loader and game-version compatibility, and the entries of a version picker. Each
// catalogue builds them from its own replies; the writers put every member, in this order, with
// absent values as null.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "instances/instance.h"
#include "json/json.h"

namespace quarn::content {

// The argument `query` of both search commands. The front end sends all six keys, with empty
// texts for the filters it does not use; how the filters apply is up to each catalogue.
struct ContentSearchQuery {
  std::string query;
  std::string project_type;
  std::string version;
  std::string loader;
  std::uint32_t offset = 0;
  std::optional<std::uint32_t> limit;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using Q = ContentSearchQuery;
    return record<Q>("ContentSearchQuery", required("query", &Q::query),
                     required("projectType", &Q::project_type), required("version", &Q::version),
                     required("loader", &Q::loader), required("offset", &Q::offset),
                     optional("limit", &Q::limit));
  }

  // The paging both catalogues take: a search text of at most 200 bytes and an offset of at most
  // 10,000 (beyond them the search answers "Parámetros de búsqueda inválidos."), and 12 hits a
  // page unless 1 to 24 are asked for (0 counts as 1, more as 24).
  static constexpr std::size_t kMaxTextBytes = 200;
  static constexpr std::uint32_t kMaxOffset = 10000;
  bool in_bounds() const { return query.size() <= kMaxTextBytes && offset <= kMaxOffset; }
  std::uint32_t page_size() const { return limit ? std::clamp<std::uint32_t>(*limit, 1, 24) : 12; }
};

// One hit of a search page, with the Modrinth search API's own keys; CurseForge hits are written in
// the same shape, so the front end renders both catalogues with one list.
struct CatalogueHit {
  std::string project_id;
  std::string title;
  std::string description;
  std::optional<std::string> icon_url;
  std::uint64_t downloads = 0;
  std::string author;
  std::string project_type;
  std::optional<std::string> featured_gallery;
  std::vector<std::string> gallery;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using H = CatalogueHit;
    return record<H>("CatalogueHit", required("project_id", &H::project_id), required("title", &H::title),
                     required("description", &H::description), optional("icon_url", &H::icon_url),
                     required("downloads", &H::downloads), required("author", &H::author),
                     required("project_type", &H::project_type),
                     optional("featured_gallery", &H::featured_gallery), defaulted("gallery", &H::gallery));
  }
};

// The answer of both search commands.
struct CatalogueSearchPage {
  std::vector<CatalogueHit> hits;
  std::uint64_t total_hits = 0;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using R = CatalogueSearchPage;
    return record<R>("CatalogueSearchPage", required("hits", &R::hits),
                     required("total_hits", &R::total_hits));
  }
};

// Which loaders and game versions a project supports, and which of them to preselect.
struct ProjectCompatibility {
  std::string project_id;
  std::string title;
  std::string project_type;
  std::vector<instances::Loader> supported_loaders;
  std::vector<std::string> game_versions;
  std::optional<instances::Loader> recommended_loader;
  std::optional<std::string> recommended_game_version;
  std::optional<std::string> latest_version_id;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using P = ProjectCompatibility;
    return record<P>(
        "ProjectCompatibility", required("projectId", &P::project_id), required("title", &P::title),
        required("projectType", &P::project_type), required("supportedLoaders", &P::supported_loaders),
        required("gameVersions", &P::game_versions), optional("recommendedLoader", &P::recommended_loader),
        optional("recommendedGameVersion", &P::recommended_game_version),
        optional("latestVersionId", &P::latest_version_id));
  }
};

// One downloadable version (Modrinth) or file (CurseForge) of a project.
struct ContentVersionEntry {
  std::string id;
  std::string name;
  std::string version_number;
  std::vector<std::string> game_versions;
  std::vector<std::string> loaders;  // as the catalogue spells them
  std::string channel;               // "release", "beta" or "alpha"
  std::string published_at;          // as the catalogue gives it

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using E = ContentVersionEntry;
    return record<E>("ContentVersionEntry", required("id", &E::id), required("name", &E::name),
                     required("versionNumber", &E::version_number),
                     required("gameVersions", &E::game_versions), required("loaders", &E::loaders),
                     required("channel", &E::channel), required("publishedAt", &E::published_at));
  }
};

}  // namespace quarn::content
