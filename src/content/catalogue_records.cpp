/*
 * Writes a search result, a project's compatibility and a list of version entries as JSON text,
 * leaving the format to json::to_json.
 */
#include "content/catalogue_records.h"

namespace quarn::content {

std::string serialize_search_result(const ModrinthSearchResult& result) {
  return json::to_json(result);
}

std::string serialize_project_compatibility(const ProjectCompatibility& compatibility) {
  return json::to_json(compatibility);
}

std::string serialize_version_entries(const std::vector<ContentVersionEntry>& entries) {
  return json::to_json(entries);
}

}  // namespace quarn::content
