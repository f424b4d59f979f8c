#pragma once
// The index of a Modrinth modpack (modrinth.index.json) as the launcher reads it, and the rules
// that turn it into an instance: compatibility, game version, loader, name, which files the
// client installs and where each one is fetched from.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "content/catalogue_file_fetch.h"
#include "instances/instance.h"
#include "json/json.h"
#include "modrinth/records.h"

namespace quarn::modrinth {

// The dependencies object in the order the index writes it; a key given twice keeps its first
// place and its later value.
struct MrpackDependencies {
  std::vector<std::pair<std::string, std::string>> entries;

  std::optional<std::string> find(std::string_view key) const;
  std::map<std::string, std::string> sorted() const;
};

struct MrpackEnv {
  std::optional<std::string> client;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<MrpackEnv>("MrpackEnv", optional("client", &MrpackEnv::client));
  }
};

struct MrpackFile {
  std::string path;
  ModrinthHashes hashes;
  std::optional<MrpackEnv> env;
  std::vector<std::string> downloads;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using F = MrpackFile;
    return record<F>("MrpackFile", required("path", &F::path), required("hashes", &F::hashes),
                     optional("env", &F::env), required("downloads", &F::downloads));
  }
};

struct MrpackIndex {
  std::uint32_t format_version = 0;
  std::string game;
  std::optional<std::string> name;
  std::vector<MrpackFile> files;
  MrpackDependencies dependencies;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using I = MrpackIndex;
    return record<I>("MrpackIndex", required("formatVersion", &I::format_version), required("game", &I::game),
                     optional("name", &I::name), required("files", &I::files),
                     required("dependencies", &I::dependencies));
  }
};

// The index from its bytes; a fault is the JSON reader's description.
Result<MrpackIndex> parse_mrpack_index(std::string_view text);

inline constexpr std::size_t MRPACK_MAX_FILES = 10'000;

// What an index installs, decided before anything is written.
struct MrpackPlan {
  std::string game_version;
  instances::Loader loader = instances::Loader::Vanilla;
  std::optional<std::string> loader_version;
};

// Format 1, game "minecraft", at most 10,000 files; the "minecraft" dependency as a valid game
// version; the first loader key in the index's order.
Result<MrpackPlan> plan_mrpack(const MrpackIndex& index);

// The caller's name, else the index's, else "<Loader> <version>".
std::string mrpack_instance_name(const std::optional<std::string>& preferred, const MrpackIndex& index,
                                 const MrpackPlan& plan);

// Whether the client needs the file (env.client is neither "optional" nor "unsupported").
bool is_client_file(const MrpackFile& file);

// One file to fetch, as the index's rules prepare it.
struct ModpackFileJob {
  std::string url;
  std::string digest;
  content::PackDigestAlgorithm algorithm = content::PackDigestAlgorithm::Sha512;
  std::string relative_path;  // '/'-separated, checked
  std::string index_path;     // as the index writes it
};

// Checks the path (also that it names none of the launcher's own files), picks the URL (first on
// the Modrinth CDN, else first on the modpack download hosts) and the digest (SHA-512, else SHA-1).
Result<ModpackFileJob> prepare_mrpack_file(const MrpackFile& file);

}  // namespace quarn::modrinth

namespace quarn::json {
template <>
struct Codec<modrinth::MrpackDependencies> {
  static Result<void> read(Source& src, modrinth::MrpackDependencies& out);
  static void write(Writer& w, const modrinth::MrpackDependencies& v);
};
}  // namespace quarn::json
