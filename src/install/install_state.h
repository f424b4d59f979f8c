#pragma once
// What the installations of the running program share, kept as a managed state: the game
// installer they run (tests put a double in its place) and one lock per version folder.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "framework/app_handle.h"
#include "framework/operation.h"
#include "instances/instance.h"
#include "instances/paths.h"

namespace quarn::install {

// What the installation run hands to the installer; the version is already validated and trimmed.
struct GameInstallRequest {
  instances::InstanceId instance_id;
  // The instance's folder, located once where its id was checked or where the instance was made;
  // neither the run nor the installer locates it again.
  std::filesystem::path folder;
  std::string version;
  instances::Loader loader = instances::Loader::Vanilla;
  std::optional<std::string> loader_version;
  std::optional<std::string> java_path;
  // The part of the percent scale the installation's events are shown on: all of it, or the
  // part a modpack gives its game installation.
  framework::PercentSpan span{};
  // The same folder held open by the installation run for the whole of it (-1: none, and the
  // installer opens `folder` itself): the installer writes in the instance through it alone.
  int folder_fd = -1;
};

// Two installations of one game version at the same time would delete and refill the same
// natives folder under each other; one lock per version folder keeps that step whole.
class NativesLocks {
 public:
  std::mutex& for_folder(const std::filesystem::path& version_dir);

 private:
  std::mutex guard_;
  std::map<std::string, std::unique_ptr<std::mutex>> locks_;
};

// Installs the game files; emits only "installing" progress; answers its message or an error text.
using GameInstaller = std::function<Result<std::string>(
    framework::AppHandle& app, NativesLocks& natives_locks, const GameInstallRequest& request)>;

struct InstallState {
  InstallState();  // with the real installer, install_game_version
  explicit InstallState(GameInstaller game_installer) : installer(std::move(game_installer)) {}

  GameInstaller installer;
  NativesLocks natives_locks;
};

}  // namespace quarn::install
