#pragma once
// Changes to existing instances. Each reads, changes and saves through modify_instance, which
// holds the instances lock for the whole of it, so none of them can lose another's change.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "framework/app_handle.h"
#include "instances/instance.h"
#include "instances/instance_folder.h"
#include "instances/instance_state.h"
#include "instances/paths.h"
#include "instances/validation.h"

namespace quarn::instances {

// Applies the given members (clear flags win), marks the record not installed when the version,
// the loader or the loader version is given anew, removes icon.png for any icon but "custom",
// saves and answers the record as read back.
// The payload's own id is not read: `id` is the one it was checked as.
Result<Instance> update_instance(framework::AppHandle& app, InstanceState& state, const InstanceId& id,
                                 const UpdateInstancePayload& payload);

// Removes the whole folder (delete_files) or only its instance.json; answers the remaining list.
// The folder of a running game is kept, whichever launcher process started it, and so is one
// whose run lock cannot be taken (folder_removal.h): "No se puede eliminar la carpeta de esta
// instancia mientras el juego está en ejecución. Cierra el juego y vuelve a intentarlo." also
// while this launcher's table lists a game of it (`runs_game`).
Result<std::vector<Instance>> delete_instance(framework::AppHandle& app, InstanceState& state,
                                              const InstanceId& id, bool delete_files);

// Stores the picture at `source_path` as icon.png and sets the icon to "custom".
Result<Instance> set_instance_custom_icon(framework::AppHandle& app, InstanceState& state,
                                          const InstanceId& id, const std::string& source_path);

// Switches the instance in `folder` to another loader (also the same one), stores the checked
// loader version and marks it not installed.
Result<Instance> set_instance_loader(InstanceState& state, const std::filesystem::path& folder, Loader loader,
                                     const std::optional<std::string>& loader_version);

// What a change of a record does: alters the record, or refuses with an error (the record is then
// left as it was on disk).
using InstanceChange = std::function<Result<void>(Instance&)>;

// The one way to change an existing record: reads it, lets `change` alter it, saves it and
// answers it as read back, all under the instances lock. The caller must not hold the lock.
Result<Instance> modify_instance(framework::AppHandle& app, InstanceState& state, const InstanceId& id,
                                 const InstanceChange& change);
// The same for an instance whose folder its caller holds already, open or by its path.
Result<Instance> modify_instance_in(InstanceState& state, const InstanceFolder& folder,
                                    const InstanceChange& change);
Result<Instance> modify_instance_in(InstanceState& state, const std::filesystem::path& folder,
                                    const InstanceChange& change);

// Emits "instances-changed" with the payload null.
void emit_instances_changed(framework::AppHandle& app);

}  // namespace quarn::instances
