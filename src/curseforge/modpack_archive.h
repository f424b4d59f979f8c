#pragma once
// A CurseForge modpack archive: manifest.json at its root names the game version, the loaders and
// the mods by project and file id; a folder of override files is copied into the instance as it
// stands. Read from memory under limits; nothing is written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "content/pack_paths.h"
#include "instances/instance.h"
#include "json/json.h"

namespace quarn::curseforge {

struct CfManifestLoader {
  std::string id;  // "<loader>-<version>"
  bool primary = false;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using L = CfManifestLoader;
    return record<L>("CfManifestLoader", required("id", &L::id), defaulted("primary", &L::primary));
  }
};

struct CfManifestMinecraft {
  std::string version;
  std::vector<CfManifestLoader> mod_loaders;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using M = CfManifestMinecraft;
    return record<M>("CfManifestMinecraft", required("version", &M::version),
                     defaulted("modLoaders", &M::mod_loaders));
  }
};

struct CfManifestFile {
  std::uint64_t project_id = 0;
  std::uint64_t file_id = 0;
  bool required = true;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using F = CfManifestFile;
    return record<F>("CfManifestFile", json::required("projectID", &F::project_id),
                     json::required("fileID", &F::file_id), defaulted("required", &F::required));
  }
};

struct CfManifest {
  CfManifestMinecraft minecraft;
  std::optional<std::string> name;
  std::optional<std::string> overrides;
  std::vector<CfManifestFile> files;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using M = CfManifest;
    return record<M>("CfManifest", required("minecraft", &M::minecraft), optional("name", &M::name),
                     optional("overrides", &M::overrides), defaulted("files", &M::files));
  }
};

using CfOverrideFile = content::PackOverride;

struct CfModpackContents {
  CfManifest manifest;
  std::vector<CfOverrideFile> overrides;  // in archive order
};

struct CfModpackLimits {
  std::size_t max_entries = 25'000;
  std::uint64_t max_manifest_bytes = 16'777'216;
  // What the manifest's records may hold: a few times its text (a pack of thousands of mods has
  // a few tens of thousands of values).
  std::size_t max_manifest_values = 500'000;
  std::uint64_t max_override_bytes = 268'435'456;
  std::uint64_t max_total_bytes = 1'073'741'824;
};

Result<CfModpackContents> read_cf_modpack_archive(std::string_view bytes, const CfModpackLimits& limits = {});

struct CfLoaderChoice {
  instances::Loader loader = instances::Loader::Vanilla;
  std::optional<std::string> version;
};

// "forge-", "fabric-", "neoforge-", "quilt-" (ASCII case ignored; the version comes out lower-case),
// anything else Vanilla.
CfLoaderChoice parse_cf_loader_id(std::string_view id);

// The first primary loader, else the first loader, else Vanilla.
CfLoaderChoice choose_cf_loader(const std::vector<CfManifestLoader>& loaders);

}  // namespace quarn::curseforge
