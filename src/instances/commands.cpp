/*
 * Answers the instance commands by turning call arguments into checked values, handing them to the
 * store, creation and edit functions, and giving the resulting record or list back as JSON. A
 * failed step ends its command with that step's error. Listing and reading one instance take the
 * instances lock here, while creating, updating, deleting and setting an icon leave it to the
 * functions they call, which must be entered without it.
 */
#include "instances/commands.h"

#include <filesystem>
#include <system_error>

#include "base/file_error.h"
#include "framework/record_arg.h"
#include "instances/create.h"
#include "instances/edit.h"
#include "instances/paths.h"
#include "instances/store.h"
#include "json/json.h"

namespace quarn::instances {

namespace {

using framework::Invocation;
using Json = nlohmann::ordered_json;

Json list_value(const std::vector<Instance>& list) {
  return json::to_value(list);
}

Result<Json> cmd_list_instances(const Invocation& inv) {
  auto& state = inv.state<InstanceState>();
  // Held for the whole scan, so a creation, edit or deletion in this process cannot change a
  // record halfway through the list.
  std::lock_guard lock(state.instances_lock);
  QUARN_TRY(const auto list, scan_instances(*inv.app));
  return list_value(list);
}

Result<Json> cmd_get_instance(const Invocation& inv) {
  QUARN_TRY(const std::string text, inv.arg<std::string>("id"));
  // The id is checked before the lock is taken and before a folder is opened with it.
  QUARN_TRY(const InstanceId id, InstanceId::check(text));
  auto& state = inv.state<InstanceState>();
  std::lock_guard lock(state.instances_lock);
  QUARN_TRY(const InstanceFolder folder, InstanceFolder::open(*inv.app, id));
  QUARN_TRY(const Instance instance, load_instance(folder));
  return instance_to_value(instance);
}

Result<Json> cmd_create_instance(const Invocation& inv) {
  QUARN_TRY(auto payload, framework::record_arg<CreateInstancePayload>(inv, "payload"));
  QUARN_TRY(const Instance created,
            create_instance_on_disk(*inv.app, inv.state<InstanceState>(), std::move(payload)));
  return instance_to_value(created);
}

Result<Json> cmd_update_instance(const Invocation& inv) {
  QUARN_TRY(auto payload, framework::record_arg<UpdateInstancePayload>(inv, "payload"));
  // From here on only the checked id picks the instance; update_instance does not read the
  // payload's own.
  QUARN_TRY(const InstanceId id, InstanceId::check(payload.id));
  QUARN_TRY(const Instance updated, update_instance(*inv.app, inv.state<InstanceState>(), id, payload));
  return instance_to_value(updated);
}

Result<Json> cmd_delete_instance(const Invocation& inv) {
  QUARN_TRY(const std::string text, inv.arg<std::string>("id"));
  // Left out, deleteFiles counts as false: only instance.json is removed, so the instance leaves
  // the list while its mods and saves stay on disk.
  QUARN_TRY(const std::optional<bool> delete_files, inv.opt_arg<bool>("deleteFiles"));
  QUARN_TRY(const InstanceId id, InstanceId::check(text));
  QUARN_TRY(const auto remaining,
            delete_instance(*inv.app, inv.state<InstanceState>(), id, delete_files.value_or(false)));
  return list_value(remaining);
}

Result<Json> cmd_open_instance_folder(const Invocation& inv) {
  QUARN_TRY(const std::string text, inv.arg<std::string>("id"));
  QUARN_TRY(const InstanceId id, InstanceId::check(text));
  QUARN_TRY(const auto folder, instance_dir(*inv.app, id));
  std::error_code ec;
  // A missing folder is made, and one already there is no error. The call returns false in that
  // case too, so the error code is tested instead.
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail("No se pudo preparar la carpeta de la instancia: " + file_error_text(ec));
  auto opened = inv.app->open_path(folder);
  if (!opened) return fail("No se pudo abrir la carpeta de la instancia: " + opened.error());
  return Json(nullptr);
}

Result<Json> cmd_set_instance_custom_icon(const Invocation& inv) {
  QUARN_TRY(const std::string text, inv.arg<std::string>("id"));
  QUARN_TRY(const std::string source, inv.arg<std::string>("sourcePath"));
  QUARN_TRY(const InstanceId id, InstanceId::check(text));
  // The source path goes on unchecked; set_instance_custom_icon tests the file's kind and size and
  // codes the picture before it locks.
  QUARN_TRY(const Instance updated,
            set_instance_custom_icon(*inv.app, inv.state<InstanceState>(), id, source));
  return instance_to_value(updated);
}

}  // namespace

void register_commands(framework::CommandBinder& b) {
  b.bind("list_instances", &cmd_list_instances);
  b.bind("get_instance", &cmd_get_instance);
  b.bind("create_instance", &cmd_create_instance);
  b.bind("update_instance", &cmd_update_instance);
  b.bind("delete_instance", &cmd_delete_instance);
  b.bind("open_instance_folder", &cmd_open_instance_folder);
  b.bind("set_instance_custom_icon", &cmd_set_instance_custom_icon);
}

}  // namespace quarn::instances
