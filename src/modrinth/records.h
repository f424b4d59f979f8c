/*
 * Maps Modrinth replies onto plain structs. Each struct lists its JSON keys beside its members in
 * json_fields, and the inline functions at the end pass a whole body to json::from_text for the
 * matching type. A version nests its files and dependencies, and a file its hashes, so one call
 * fills the whole tree. The catalogue installation reads a project first, then a version whose
 * project_id must match it.
 */
#pragma once
// What the launcher reads of the Modrinth API's project and version replies. Only these members
// are read (everything else the service sends is skipped), values stay exactly as sent, and the
// service's own snake_case names are kept. The modpack index reuses ModrinthHashes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/json.h"

namespace quarn::modrinth {

// The modpack installation goes on only when project_type is "modpack"; title then becomes the
// preferred instance name and icon_url is handed on with it.
struct ModrinthProject {
  std::string title;
  std::string project_type;
  std::optional<std::string> icon_url;
  std::vector<std::string> loaders;
  std::vector<std::string> game_versions;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using P = ModrinthProject;
    // Here and below, optional goes with std::optional members, where absence stays visible, and
    // defaulted with plain ones, where a missing list looks the same as an empty one.
    return record<P>("ModrinthProject", required("title", &P::title),
                     required("project_type", &P::project_type), optional("icon_url", &P::icon_url),
                     defaulted("loaders", &P::loaders), defaulted("game_versions", &P::game_versions));
  }
};

// Both digests are optional, so a record with neither is still read; code that verifies a file has
// to handle that case itself.
struct ModrinthHashes {
  std::optional<std::string> sha512;
  std::optional<std::string> sha1;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using H = ModrinthHashes;
    return record<H>("ModrinthHashes", optional("sha512", &H::sha512), optional("sha1", &H::sha1));
  }
};

struct ModrinthFile {
  std::string url;
  std::string filename;
  // Starts as false, so a file without the flag counts as not primary.
  bool primary = false;
  ModrinthHashes hashes;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using F = ModrinthFile;
    return record<F>("ModrinthFile", required("url", &F::url), required("filename", &F::filename),
                     defaulted("primary", &F::primary), required("hashes", &F::hashes));
  }
};

// Either id may be absent, so test each before use.
struct ModrinthDependency {
  std::string dependency_type;
  std::optional<std::string> version_id;
  std::optional<std::string> project_id;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using D = ModrinthDependency;
    return record<D>("ModrinthDependency", required("dependency_type", &D::dependency_type),
                     optional("version_id", &D::version_id), optional("project_id", &D::project_id));
  }
};

// project_id ties a version to its project, which matters when the version was fetched by its own
// id.
struct ModrinthVersion {
  std::string id;
  std::string project_id;
  std::string name;
  std::string version_number;
  std::string version_type;
  // Kept as text; nothing here parses it or checks its form.
  std::string date_published;
  std::vector<std::string> game_versions;
  std::vector<std::string> loaders;
  std::vector<ModrinthDependency> dependencies;
  std::vector<ModrinthFile> files;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using V = ModrinthVersion;
    // The game versions and loaders are required here, though a project may leave them out.
    return record<V>("ModrinthVersion", required("id", &V::id), required("project_id", &V::project_id),
                     defaulted("name", &V::name), defaulted("version_number", &V::version_number),
                     defaulted("version_type", &V::version_type),
                     defaulted("date_published", &V::date_published),
                     required("game_versions", &V::game_versions), required("loaders", &V::loaders),
                     defaulted("dependencies", &V::dependencies), required("files", &V::files));
  }
};

// Readers of whole reply bodies; failures carry the reader's own text with its position.
inline Result<ModrinthProject> read_modrinth_project(std::string_view body) {
  return json::from_text<ModrinthProject>(body);
}
inline Result<ModrinthVersion> read_modrinth_version(std::string_view body) {
  return json::from_text<ModrinthVersion>(body);
}
// Expects an array at the top level and keeps its order, which the installation relies on when it
// takes the first entry. An empty array is no failure here; the caller has to test for it.
inline Result<std::vector<ModrinthVersion>> read_modrinth_versions(std::string_view body) {
  return json::from_text<std::vector<ModrinthVersion>>(body);
}

}  // namespace quarn::modrinth
