#pragma once
// The field checks that every value from outside passes before it reaches an instance record,
// and the two command payloads that carry such values.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "instances/instance.h"

namespace quarn::instances {

inline constexpr const char* kDefaultIcon = "block:oak_planks";

// The one rule for a Minecraft version id, whoever checks it: 1 to `max_bytes` bytes, each an ASCII
// letter, digit, ".", "-" or "_". Nothing when `version` keeps it, else the first test it failed
// (the length is tested first), so that each caller words the refusal its own way.
enum class VersionRefusal { Length, Character };
inline constexpr std::size_t kMaxMinecraftVersionBytes = 60;
std::optional<VersionRefusal> minecraft_version_refusal(std::string_view version,
                                                        std::size_t max_bytes = kMaxMinecraftVersionBytes);

// Each check trims Unicode white space first; lengths count UTF-8 bytes.
Result<std::string> validate_minecraft_version(std::string_view version);
Result<std::string> validate_icon_id(const std::optional<std::string>& icon);
Result<std::optional<std::string>> validate_loader_version(const std::optional<std::string>& loader_version);
Result<std::optional<std::uint32_t>> validate_memory_mb(std::optional<std::uint32_t> memory_mb);
Result<std::optional<std::string>> validate_java_path(const std::optional<std::string>& java_path);
Result<std::optional<std::string>> validate_jvm_args(const std::optional<std::string>& jvm_args);

// The display name of a new instance: trimmed; empty gives "<Loader> <version>"; longer than
// 80 characters is cut to its first 80.
std::string normalize_new_name(std::string_view name, Loader loader, const std::string& version);

// A renamed instance: trimmed, 1 to 80 characters, else "El nombre debe tener entre 1 y 80 caracteres.".
Result<std::string> validate_name(std::string_view name);

struct CreateInstancePayload {
  std::string name;
  std::optional<std::string> icon;
  std::optional<std::string> custom_icon_path;
  std::string version;
  Loader loader = Loader::Vanilla;
  std::optional<std::string> loader_version;
  std::optional<std::uint32_t> memory_mb;
  std::optional<std::string> java_path;
  std::optional<std::string> jvm_args;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using P = CreateInstancePayload;
    return record<P>("CreateInstancePayload", required("name", &P::name), optional("icon", &P::icon),
                     optional("customIconPath", &P::custom_icon_path), required("version", &P::version),
                     required("loader", &P::loader), optional("loaderVersion", &P::loader_version),
                     optional("memoryMb", &P::memory_mb), optional("javaPath", &P::java_path),
                     optional("jvmArgs", &P::jvm_args));
  }
};

struct UpdateInstancePayload {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> icon;
  std::optional<std::string> version;
  std::optional<Loader> loader;
  std::optional<std::string> loader_version;
  std::optional<std::uint32_t> memory_mb;
  bool clear_memory_mb = false;
  std::optional<std::string> java_path;
  bool clear_java_path = false;
  std::optional<std::string> jvm_args;
  bool clear_jvm_args = false;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using P = UpdateInstancePayload;
    return record<P>("UpdateInstancePayload", required("id", &P::id), optional("name", &P::name),
                     optional("icon", &P::icon), optional("version", &P::version),
                     optional("loader", &P::loader), optional("loaderVersion", &P::loader_version),
                     optional("memoryMb", &P::memory_mb), defaulted("clearMemoryMb", &P::clear_memory_mb),
                     optional("javaPath", &P::java_path), defaulted("clearJavaPath", &P::clear_java_path),
                     optional("jvmArgs", &P::jvm_args), defaulted("clearJvmArgs", &P::clear_jvm_args));
  }
};

}  // namespace quarn::instances
