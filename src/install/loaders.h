#pragma once
// The mod-loader step of an installation: no profile for Vanilla, a ready-made profile from the
// Fabric or Quilt metadata service, or the official installer's profile for Forge and NeoForge.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/app_handle.h"
#include "framework/operation.h"
#include "instances/instance.h"
#include "instances/paths.h"
#include "security/http_client.h"

namespace quarn::install {

inline constexpr std::string_view kFabricMeta = "https://meta.fabricmc.net";
inline constexpr std::string_view kQuiltMeta = "https://meta.quiltmc.org";

struct LoaderRequest {
  instances::InstanceId instance_id;
  std::string game_version;
  instances::Loader loader = instances::Loader::Vanilla;
  std::filesystem::path minecraft_core;
  std::optional<std::string> loader_version;
  std::optional<std::string> java_path;
  framework::PercentSpan span{};  // where the installation's events are shown
};

// Trimmed; empty and "recommended" mean that the loader's own choice is wanted.
std::optional<std::string> normalize_loader_version(const std::optional<std::string>& requested);

// Which element of a Fabric (`stable_flag`) or Quilt loader list to install; nothing when the
// list has no element to offer or the requested version is missing (the caller words it).
enum class LoaderPick { Found, NotListed, EmptyList, NoVersionText };
struct LoaderChoice {
  LoaderPick pick;
  std::string version;
};
LoaderChoice choose_loader_version(const std::vector<nlohmann::json>& list,
                                   const std::optional<std::string>& requested, bool stable_flag);

// Answers nothing for Vanilla, else the loader profile (any JSON value), or an error text.
Result<std::optional<nlohmann::json>> install_loader(framework::AppHandle& app,
                                                     const security::HttpClient& client,
                                                     const LoaderRequest& request);

// Forge and NeoForge through their official installers.
Result<nlohmann::json> install_with_official_installer(framework::AppHandle& app,
                                                       const security::HttpClient& client,
                                                       const LoaderRequest& request);

}  // namespace quarn::install
