/*
 * Connects the downloader to the rest of the program by binding the version-list command and
 * handing the instances module its game installer. Each version-list call builds an HTTP client of
 * its own and turns the fetched entries into JSON for the page. An installation arrives through
 * the registered function instead, which unpacks the request for install_game_version and returns
 * its result unchanged.
 */
#include "downloader/commands.h"

#include "downloader/install.h"
#include "downloader/metadata.h"
#include "instances/install_run.h"
#include "security/http_client.h"

namespace quarn::downloader {

namespace {

constexpr std::uint64_t kVersionListTimeoutSeconds = 30;

Result<nlohmann::ordered_json> cmd_fetch_minecraft_versions(const framework::Invocation& inv) {
  QUARN_TRY(auto client,
            security::build_http_client(kVersionListTimeoutSeconds, inv.app->network_overrides()));
  QUARN_TRY(std::vector<MinecraftVersionEntry> entries, fetch_minecraft_versions(*client));
  // Starting from array() makes an empty list answer as [] rather than null.
  nlohmann::ordered_json answer = nlohmann::ordered_json::array();
  for (const auto& e : entries)
    answer.push_back({{"id", e.id}, {"type", e.type}, {"releaseTime", e.release_time}});
  return answer;
}

}  // namespace

void register_commands(framework::CommandBinder& binder) {
  binder.bind("fetch_minecraft_versions", &cmd_fetch_minecraft_versions);
  // install_minecraft_instance belongs to the instances module; its installation run calls
  // this module's installer.
  instances::set_game_installer([](framework::AppHandle& app, const instances::GameInstallRequest& r) {
    return install_game_version(app, r.instance_id, r.version, r.loader, r.loader_version, r.java_path);
  });
}

}  // namespace quarn::downloader
