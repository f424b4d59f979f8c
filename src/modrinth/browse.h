#pragma once
// The read-only Modrinth commands behind the content centre: one page of search hits, a
// project's version list for the version picker, and a project's loader and game-version
// compatibility for the mod-needs-loader dialog. Each makes its own client, keeps nothing between
// calls and writes nothing.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "content/catalogue_records.h"
#include "framework/network_overrides.h"
#include "modrinth/records.h"

namespace quarn::modrinth {

inline constexpr std::uint64_t kBrowseTimeoutSeconds = 30;
inline constexpr std::size_t kMaxListedVersions = 50;

// The search URL for a query (the checks of the filters included), or the refusal text.
Result<std::string> modrinth_search_url(const content::ContentSearchQuery& query);

// The search page answer read from a reply body.
Result<content::CatalogueSearchPage> read_modrinth_search_result(std::string_view body);

// The first 50 versions as version-picker entries.
std::vector<content::ContentVersionEntry> modrinth_version_entries(
    const std::vector<ModrinthVersion>& versions);

// The compatibility of a project from its record and its version list (in the reply's order).
content::ProjectCompatibility modrinth_compatibility(const std::string& project_id,
                                                     const ModrinthProject& project,
                                                     const std::vector<ModrinthVersion>& versions);

// The commands' work, with the test seam of the caller's app handle.
Result<content::CatalogueSearchPage> search_modrinth(const content::ContentSearchQuery& query,
                                                     const framework::NetworkOverrides* overrides);
Result<std::vector<content::ContentVersionEntry>> list_modrinth_versions(
    std::string_view project_id, const framework::NetworkOverrides* overrides);
Result<content::ProjectCompatibility> inspect_modrinth_project(std::string_view project_id,
                                                               const framework::NetworkOverrides* overrides);

}  // namespace quarn::modrinth
