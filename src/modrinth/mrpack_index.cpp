/*
 * Decodes a modpack's index and derives from it what to install: the game version and loader, and
 * for each file its target path, URL and digest. parse_mrpack_index does the decoding alone;
 * plan_mrpack and prepare_mrpack_file then apply the rules. The codec at the end keeps the
 * dependencies in the order of the text, which matters because plan_mrpack takes the first loader
 * it meets.
 */
#include "modrinth/mrpack_index.h"

#include <unordered_map>

#include "base/ascii.h"
#include "content/loader_names.h"
#include "content/pack_paths.h"
#include "instances/create.h"
#include "instances/unfinished_pack.h"
#include "modrinth/api.h"
#include "modrinth/hosts.h"
#include "security/safe_path.h"
#include "security/url.h"

namespace quarn::modrinth {

namespace {

constexpr std::uint32_t MRPACK_FORMAT_VERSION = 1;
constexpr const char* kIncompatible = "El archivo .mrpack tiene un formato incompatible.";

}  // namespace

std::optional<std::string> MrpackDependencies::find(std::string_view key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return v;
  return std::nullopt;
}

// Ordered by key, so the order of the text is lost; choosing the loader needs `entries` instead.
std::map<std::string, std::string> MrpackDependencies::sorted() const {
  return {entries.begin(), entries.end()};
}

Result<MrpackIndex> parse_mrpack_index(std::string_view text) {
  return json::from_text<MrpackIndex>(text);
}

Result<MrpackPlan> plan_mrpack(const MrpackIndex& index) {
  if (index.format_version != MRPACK_FORMAT_VERSION || index.game != "minecraft" ||
      index.files.size() > MRPACK_MAX_FILES)
    return fail(kIncompatible);
  MrpackPlan plan;
  const auto version = index.dependencies.find("minecraft");
  if (!version) return fail("El modpack no especifica una versión de Minecraft.");
  QUARN_CHECK(validate_minecraft_version(*version));
  plan.game_version = *version;
  // The first key that names a loader wins and later ones are ignored; unknown keys are skipped.
  // With no loader key the plan keeps the defaults of MrpackPlan.
  for (const auto& [key, value] : index.dependencies.entries) {
    if (key == "minecraft") continue;
    if (const auto loader = content::parse_loader_name(key)) {
      plan.loader = *loader;
      plan.loader_version = value;
      break;
    }
  }
  return plan;
}

std::string mrpack_instance_name(const std::optional<std::string>& preferred, const MrpackIndex& index,
                                 const MrpackPlan& plan) {
  if (preferred) return *preferred;
  if (index.name) return *index.name;
  return std::string(instances::loader_name(plan.loader)) + " " + plan.game_version;
}

// A file without client information counts as wanted. Optional files are left out just like
// unsupported ones, and any other value lets the file in.
bool is_client_file(const MrpackFile& file) {
  if (!file.env || !file.env->client) return true;
  return *file.env->client != "optional" && *file.env->client != "unsupported";
}

Result<ModpackFileJob> prepare_mrpack_file(const MrpackFile& file) {
  ModpackFileJob job;
  job.index_path = file.path;
  // Backslashes become slashes before the check, so "mods\a.jar" is judged as "mods/a.jar", folder
  // and file. index_path keeps the original spelling.
  std::string slashed = file.path;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  QUARN_TRY(job.relative_path, content::checked_pack_path(slashed));

  const auto first_allowed = [&](security::HostList hosts) -> std::optional<std::string> {
    for (const auto& url : file.downloads)
      if (security::validate_remote_url(url, hosts)) return url;
    return std::nullopt;
  };
  // Two passes, so the catalogue's own CDN wins wherever it stands in the list: with a github.com
  // URL first and a cdn.modrinth.com URL second, the second is taken.
  auto url = first_allowed(MODRINTH_CDN_HOSTS);
  if (!url) url = first_allowed(MODPACK_DOWNLOAD_HOSTS);
  if (!url) return fail("Archivo del modpack sin URL HTTPS permitida: " + file.path);
  job.url = *url;

  // SHA-512 is preferred when both are given. A file with neither is refused, as its download
  // could not be verified.
  if (file.hashes.sha512) {
    job.digest = *file.hashes.sha512;
    job.algorithm = content::PackDigestAlgorithm::Sha512;
  } else if (file.hashes.sha1) {
    job.digest = *file.hashes.sha1;
    job.algorithm = content::PackDigestAlgorithm::Sha1;
  } else {
    return fail("Archivo del modpack sin hash verificable: " + file.path);
  }
  return job;
}

}  // namespace quarn::modrinth

namespace quarn::json {

Result<void> Codec<modrinth::MrpackDependencies>::read(Source& src, modrinth::MrpackDependencies& out) {
  auto kind = src.peek();
  if (!kind) return kind.take_error();
  if (*kind != Kind::Object) return mismatch(src, "a map");
  QUARN_CHECK(src.begin_object());
  modrinth::MrpackDependencies deps;
  // Where each key stands, so that a key met again is found at once however many there are.
  std::unordered_map<std::string, std::size_t> places;
  while (true) {
    auto key = src.next_key();
    if (!key) return key.take_error();
    if (!*key) break;
    std::string value;
    QUARN_CHECK(read_into(src, value));
    // A repeated key keeps its first place but takes the last value: a=1, b=2, a=3 becomes a=3,
    // b=2. try_emplace copies the key, which is why it can still be moved into the entries
    // afterwards.
    const auto [at, added] = places.try_emplace(**key, deps.entries.size());
    if (added)
      deps.entries.emplace_back(std::move(**key), std::move(value));
    else
      deps.entries[at->second].second = std::move(value);
  }
  // Assigned only after the whole object was read, so a failed read leaves `out` as it was.
  out = std::move(deps);
  return {};
}

void Codec<modrinth::MrpackDependencies>::write(Writer& w, const modrinth::MrpackDependencies& v) {
  w.begin_object();
  for (const auto& [k, item] : v.entries) {
    w.key(k);
    w.string(item);
  }
  w.end_object();
}

}  // namespace quarn::json
