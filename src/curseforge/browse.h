#pragma once
// Reading the CurseForge catalogue for the front end: one page of search hits, a project's
// loader and game-version compatibility, and the files of a project for the version picker, all
// in the catalogue records both catalogues answer with. Nothing is written and no state is taken.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "content/catalogue_records.h"
#include "curseforge/records.h"
#include "framework/network_overrides.h"

namespace quarn::curseforge {

// The content kind word of a class id: 12 resourcepack, 17 world, 4471 modpack, 6552 shader,
// 6945 datapack; any other class, or none, is a mod.
std::string project_type_of_class(std::optional<std::uint32_t> class_id);

// The search address for the query (after the bounds were checked), or
// "Tipo de contenido de CurseForge no soportado." for a project type outside the six words.
Result<std::string> curseforge_search_url(const content::ContentSearchQuery& query);

content::CatalogueSearchPage to_search_result(const CfSearchResponse& response);
content::ProjectCompatibility to_project_compatibility(const CfMod& mod);
content::ContentVersionEntry to_version_entry(const CfFile& file);

// The commands' work; `overrides` is null outside tests.
Result<content::CatalogueSearchPage> search_curseforge(const content::ContentSearchQuery& query,
                                                       const framework::NetworkOverrides* overrides);
Result<content::ProjectCompatibility> inspect_curseforge_project(
    std::uint64_t project_id, const framework::NetworkOverrides* overrides);
Result<std::vector<content::ContentVersionEntry>> list_curseforge_versions(
    std::uint64_t project_id, const framework::NetworkOverrides* overrides);

}  // namespace quarn::curseforge
