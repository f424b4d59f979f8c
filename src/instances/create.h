#pragma once
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "framework/app_handle.h"
#include "instances/instance.h"
#include "instances/instance_state.h"
#include "instances/paths.h"
#include "instances/unfinished_pack.h"
#include "instances/validation.h"
#include "security/http_client.h"

namespace quarn::instances {

// The folders every instance is made with.
inline constexpr std::array<std::string_view, 5> kInstanceFolders = {"mods", "resourcepacks", "shaderpacks",
                                                                     "datapacks", "saves"};

// Checks the request (before any lock), then under the instances lock makes the instance folder
// of `id` with its `kInstanceFolders`, the optional custom icon and instance.json, out of sight
// until it is whole (new_folder.h), and answers the record as read back. Installs nothing. The
// caller must not hold the instances lock.
Result<Instance> create_instance_on_disk(framework::AppHandle& app, InstanceState& state,
                                         CreateInstancePayload payload,
                                         const InstanceId& id = InstanceId::generate());

// A picture taken as a new instance's icon (set_instance_icon_from_url), fetched with the client
// its maker already has.
struct IconDownload {
  const security::HttpClient& client;
  std::string url;
};

// A new instance that its maker goes on filling, and what its maker asks for it.
struct NewInstanceRequest {
  CreateInstancePayload record;
  std::optional<IconDownload> icon;
  bool unfinished_pack = false;  // known as an unfinished pack from its first moment
};
struct NewInstance {
  InstanceId id;
  // Held open from its making: what its maker writes in it goes through this descriptor, so a link
  // swapped in for the folder once it is placed leads none of it elsewhere.
  InstanceFolder folder;
  Instance record;  // as read back after the creation, before the icon
  // The unfinished pack's mark when asked for; its failure is for the maker to report in its turn.
  std::optional<Result<UnfinishedPack>> unfinished;
};

// create_instance_on_disk under a new id; then the unfinished pack's mark, when asked for, the
// icon (whose failure is only logged) and, last, "instances-changed". Answers the instance with
// its folder, held open, so that what follows never locates it again.
Result<NewInstance> create_announced_instance(framework::AppHandle& app, InstanceState& state,
                                              NewInstanceRequest request);

}  // namespace quarn::instances
