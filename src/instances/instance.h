#pragma once
// Module instances, file by file:
//   instance.h — the instance record, its Loader (read once with loader_from_name) and their JSON forms
//   paths.h — InstanceId (checked where it comes in, or made new) and the folders
//   validation.h — the checks of values from outside, and the one Minecraft version rule
//   store.h — records read, written and scanned on disk
//   create.h — a new instance made, and one made and announced in one call (a modpack's)
//   edit.h — changes through modify_instance, under the instances lock
//   icons.h — custom icons: any PNG, JPEG or WebP as a 128×128 icon.png, from a file or a URL
//   hosts.h — where an icon may be fetched from
//   launcher_files.h — the launcher's own names at an instance's root, which no modpack may write
//   unfinished_pack.h — the mark and file list of a modpack not yet whole
//   run_lock.h — the run lock a running game holds on its folder
//   folder_removal.h — a deleted folder moved out of reach before its files go
//   instance_state.h — the module's managed state
//   commands.h — binds the module's commands
//
// The instance record, its mod loader, and their JSON forms: the compact form of command
// answers and the pretty form of instance.json. Both write all thirteen members in order,
// absent values as null.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/json.h"

namespace quarn::instances {

enum class Loader { Vanilla, Fabric, Forge, NeoForge, Quilt };

constexpr std::array<std::string_view, 5> json_enum_names(Loader) {
  return {"Vanilla", "Fabric", "Forge", "NeoForge", "Quilt"};
}

// "Vanilla", "Fabric", "Forge", "NeoForge" or "Quilt".
constexpr std::string_view loader_name(Loader l) {
  return json::enum_name(l);
}

// The loader a caller names, its name in any ASCII case ("fabric", "NeoForge"); nothing for any
// other text. Where a loader arrives as text it is read here once and compared as a Loader after.
std::optional<Loader> loader_from_name(std::string_view name);

// The name in lower case, as the catalogues and the install texts write it ("neoforge").
std::string lowercase_loader_name(Loader loader);

struct Instance {
  std::string id;
  std::string name;
  std::string icon;
  std::optional<std::string> icon_data_url;  // filled from icon.png at every load, never stored
  std::string version;
  Loader loader = Loader::Vanilla;
  std::optional<std::string> loader_version;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> last_played;
  std::optional<std::uint32_t> memory_mb;
  std::optional<std::string> java_path;
  std::optional<std::string> jvm_args;
  bool installed = false;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<Instance>(
        "Instance", required("id", &Instance::id), required("name", &Instance::name),
        required("icon", &Instance::icon), optional("iconDataUrl", &Instance::icon_data_url),
        required("version", &Instance::version), required("loader", &Instance::loader),
        optional("loaderVersion", &Instance::loader_version), required("createdAt", &Instance::created_at),
        optional("lastPlayed", &Instance::last_played), optional("memoryMb", &Instance::memory_mb),
        optional("javaPath", &Instance::java_path), optional("jvmArgs", &Instance::jvm_args),
        required("installed", &Instance::installed));
  }

  bool operator==(const Instance&) const = default;
};

// The answer of the commands that create an instance and install into it in one go.
struct InstanceInstallResult {
  Instance instance;
  std::uint64_t files_installed = 0;
  std::string message;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<InstanceInstallResult>("InstanceInstallResult",
                                         required("instance", &InstanceInstallResult::instance),
                                         required("filesInstalled", &InstanceInstallResult::files_installed),
                                         required("message", &InstanceInstallResult::message));
  }
};

// The text of instance.json: two-space indentation, iconDataUrl always null, no final line break.
std::string instance_file_text(const Instance& instance);

// Reads a record from the text of instance.json (the reader's fault with its position).
Result<Instance> parse_instance(std::string_view text);

// Reads a Loader from a parsed value: "Fabric" or {"Fabric": null}.
Result<Loader> loader_from_value(const nlohmann::json& value);

// A parsed value carrying the record, for command answers.
nlohmann::ordered_json instance_to_value(const Instance& instance);

}  // namespace quarn::instances
