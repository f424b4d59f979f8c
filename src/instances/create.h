#pragma once
#include <array>
#include <string_view>

#include "base/result.h"
#include "framework/app_handle.h"
#include "instances/instance.h"
#include "instances/instance_state.h"
#include "instances/paths.h"
#include "instances/validation.h"

namespace quarn::instances {

// The folders every instance is made with.
inline constexpr std::array<std::string_view, 5> kInstanceFolders = {"mods", "resourcepacks", "shaderpacks",
                                                                     "datapacks", "saves"};

// Checks the request (before any lock), then under the instances lock makes the instance folder
// of `id` (a fresh one unless the caller made it, to go on with it) with its `kInstanceFolders`,
// the optional custom icon and instance.json, and answers the record as read back. Installs
// nothing. The caller must not hold the instances lock.
Result<Instance> create_instance_on_disk(framework::AppHandle& app, InstanceState& state,
                                         CreateInstancePayload payload,
                                         const InstanceId& id = InstanceId::generate());

}  // namespace quarn::instances
