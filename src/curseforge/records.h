#pragma once
// What the launcher reads of CurseForge's answers: a project ("mod" in the API's words, whatever
// its kind) with its authors, images, links and recent files, a file with its digests and
// dependencies, and the envelopes of the search answer and of every other answer. Keys are the
// API's own; every other key is skipped, and any fault inside a nested record or list fails the
// whole answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/json.h"

namespace quarn::curseforge {

struct CfHash {
  std::string value;
  std::uint32_t algo = 0;  // 1 is SHA-1

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<CfHash>("CfHash", required("value", &CfHash::value), required("algo", &CfHash::algo));
  }
};

inline constexpr std::uint32_t kRequiredDependency = 3;

struct CfDependency {
  std::uint64_t mod_id = 0;
  std::uint32_t relation_type = 0;  // 3 is a required dependency

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using D = CfDependency;
    return record<D>("CfDependency", required("modId", &D::mod_id),
                     required("relationType", &D::relation_type));
  }
};

struct CfFile {
  std::uint64_t id = 0;
  std::uint64_t mod_id = 0;
  std::string display_name;
  std::string file_name;
  std::string file_date;
  std::uint32_t release_type = 0;           // 1 release, 2 beta, 3 alpha
  std::optional<std::string> download_url;  // none when the author allows no third-party downloads
  std::vector<std::string> game_versions;   // game versions and loader names
  std::vector<CfHash> hashes;
  std::vector<CfDependency> dependencies;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using F = CfFile;
    return record<F>("CfFile", required("id", &F::id), required("modId", &F::mod_id),
                     defaulted("displayName", &F::display_name), required("fileName", &F::file_name),
                     defaulted("fileDate", &F::file_date), defaulted("releaseType", &F::release_type),
                     optional("downloadUrl", &F::download_url), defaulted("gameVersions", &F::game_versions),
                     defaulted("hashes", &F::hashes), defaulted("dependencies", &F::dependencies));
  }
};

struct CfAuthor {
  std::string name;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<CfAuthor>("CfAuthor", required("name", &CfAuthor::name));
  }
};

struct CfAsset {
  std::optional<std::string> url;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<CfAsset>("CfAsset", optional("url", &CfAsset::url));
  }
};

struct CfLinks {
  std::optional<std::string> website_url;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<CfLinks>("CfLinks", optional("websiteUrl", &CfLinks::website_url));
  }
};

struct CfFileIndex {
  std::string game_version;
  std::optional<std::uint32_t> mod_loader;  // 1 Forge, 4 Fabric, 5 Quilt, 6 NeoForge

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using I = CfFileIndex;
    return record<I>("CfFileIndex", required("gameVersion", &I::game_version),
                     optional("modLoader", &I::mod_loader));
  }
};

struct CfMod {
  std::uint64_t id = 0;
  std::optional<std::uint32_t> class_id;
  std::string name;
  std::string summary;
  std::uint64_t download_count = 0;
  std::vector<CfAuthor> authors;
  std::optional<CfAsset> logo;
  std::vector<CfAsset> screenshots;
  std::vector<CfFile> latest_files;
  std::vector<CfFileIndex> latest_files_indexes;
  std::optional<CfLinks> links;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using M = CfMod;
    return record<M>("CfMod", required("id", &M::id), optional("classId", &M::class_id),
                     required("name", &M::name), defaulted("summary", &M::summary),
                     defaulted("downloadCount", &M::download_count), defaulted("authors", &M::authors),
                     optional("logo", &M::logo), defaulted("screenshots", &M::screenshots),
                     defaulted("latestFiles", &M::latest_files),
                     defaulted("latestFilesIndexes", &M::latest_files_indexes), optional("links", &M::links));
  }
};

struct CfPagination {
  std::uint64_t total_count = 0;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<CfPagination>("CfPagination", required("totalCount", &CfPagination::total_count));
  }
};

struct CfSearchResponse {
  std::vector<CfMod> data;
  CfPagination pagination;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using S = CfSearchResponse;
    return record<S>("CfSearchResponse", required("data", &S::data), required("pagination", &S::pagination));
  }
};

// Every other answer of the API: the payload under `data`.
template <class T>
struct CfResponse {
  T data;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<CfResponse>("CfResponse", required("data", &CfResponse::data));
  }
};

// The `data` list of a file-list answer, in the order of the body.
Result<std::vector<CfFile>> parse_cf_file_list_response(std::string_view body);

}  // namespace quarn::curseforge
