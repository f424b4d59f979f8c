/*
 * Binds two commands, one listing the Minecraft versions and one installing a version into an
 * instance. Each handler reads what it needs from the invocation, leaves the work to the install
 * functions and wraps their result as JSON. A step that fails ends the command with its error, so
 * nothing is installed unless every argument was read first.
 */
#include "install/commands.h"

#include "install/install.h"
#include "install/install_run.h"
#include "install/metadata.h"
#include "instances/instance_state.h"
#include "security/http_client.h"

namespace quarn::install {

namespace {

constexpr std::uint64_t kVersionListTimeoutSeconds = 30;

Result<nlohmann::ordered_json> cmd_fetch_minecraft_versions(const framework::Invocation& inv) {
  QUARN_TRY(auto client,
            security::build_http_client(kVersionListTimeoutSeconds, inv.app->network_overrides()));
  QUARN_TRY(std::vector<MinecraftVersionEntry> entries, fetch_minecraft_versions(*client));
  // Made an array up front: a default JSON value is null, so an empty list would otherwise answer
  // null instead of [].
  nlohmann::ordered_json answer = nlohmann::ordered_json::array();
  for (const auto& e : entries)
    answer.push_back({{"id", e.id}, {"type", e.type}, {"releaseTime", e.release_time}});
  return answer;
}

Result<nlohmann::ordered_json> cmd_install_minecraft_instance(const framework::Invocation& inv) {
  QUARN_TRY(const std::string id, inv.arg<std::string>("instanceId"));
  QUARN_TRY(const std::string version, inv.arg<std::string>("mcVersion"));
  QUARN_TRY(const std::string loader, inv.arg<std::string>("loader"));
  // The loader version and Java path may be absent; they go on as read, with no default filled in
  // here.
  QUARN_TRY(const auto loader_version, inv.opt_arg<std::string>("loaderVersion"));
  QUARN_TRY(const auto java_path, inv.opt_arg<std::string>("javaPath"));
  QUARN_TRY(std::string message, install_instance_from_texts(*inv.app, inv.state<instances::InstanceState>(),
                                                             inv.state<InstallState>(), id, version, loader,
                                                             loader_version, java_path));
  return nlohmann::ordered_json(std::move(message));
}

}  // namespace

void register_commands(framework::CommandBinder& binder) {
  binder.bind("fetch_minecraft_versions", &cmd_fetch_minecraft_versions);
  binder.bind("install_minecraft_instance", &cmd_install_minecraft_instance);
}

}  // namespace quarn::install
