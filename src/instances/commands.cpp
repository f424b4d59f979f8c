#include "instances/commands.h"

#include <filesystem>
#include <system_error>

#include "instances/create.h"
#include "instances/edit.h"
#include "instances/install_run.h"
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
  std::lock_guard lock(state.instances_lock);
  return list_value(QUARN_TRY(scan_instances(*inv.app)));
}

Result<Json> cmd_get_instance(const Invocation& inv) {
  const std::string id = QUARN_TRY(inv.arg<std::string>("id"));
  auto& state = inv.state<InstanceState>();
  std::lock_guard lock(state.instances_lock);
  const auto folder = QUARN_TRY(instance_dir(*inv.app, id));
  return instance_to_value(QUARN_TRY(load_instance(folder)));
}

Result<Json> cmd_create_instance(const Invocation& inv) {
  auto payload = QUARN_TRY(json::record_arg<CreateInstancePayload>(inv, "payload"));
  return instance_to_value(
      QUARN_TRY(create_instance_on_disk(*inv.app, inv.state<InstanceState>(), std::move(payload))));
}

Result<Json> cmd_update_instance(const Invocation& inv) {
  auto payload = QUARN_TRY(json::record_arg<UpdateInstancePayload>(inv, "payload"));
  return instance_to_value(QUARN_TRY(update_instance(*inv.app, inv.state<InstanceState>(), payload)));
}

Result<Json> cmd_delete_instance(const Invocation& inv) {
  const std::string id = QUARN_TRY(inv.arg<std::string>("id"));
  const bool delete_files = QUARN_TRY(inv.opt_arg<bool>("deleteFiles")).value_or(false);
  return list_value(QUARN_TRY(delete_instance(*inv.app, inv.state<InstanceState>(), id, delete_files)));
}

Result<Json> cmd_open_instance_folder(const Invocation& inv) {
  const std::string id = QUARN_TRY(inv.arg<std::string>("id"));
  const auto folder = QUARN_TRY(instance_dir(*inv.app, id));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail("No se pudo preparar la carpeta de la instancia: " + ec.message());
  auto opened = inv.app->open_path(folder);
  if (!opened) return fail("No se pudo abrir la carpeta de la instancia: " + opened.error());
  return Json(nullptr);
}

Result<Json> cmd_set_instance_custom_icon(const Invocation& inv) {
  const std::string id = QUARN_TRY(inv.arg<std::string>("id"));
  const std::string source = QUARN_TRY(inv.arg<std::string>("sourcePath"));
  return instance_to_value(
      QUARN_TRY(set_instance_custom_icon(*inv.app, inv.state<InstanceState>(), id, source)));
}

Result<Json> cmd_install_minecraft_instance(const Invocation& inv) {
  const std::string id = QUARN_TRY(inv.arg<std::string>("instanceId"));
  const std::string version = QUARN_TRY(inv.arg<std::string>("mcVersion"));
  const std::string loader = QUARN_TRY(inv.arg<std::string>("loader"));
  const auto loader_version = QUARN_TRY(inv.opt_arg<std::string>("loaderVersion"));
  const auto java_path = QUARN_TRY(inv.opt_arg<std::string>("javaPath"));
  return Json(QUARN_TRY(install_instance_and_mark(*inv.app, inv.state<InstanceState>(), id, version, loader,
                                                  loader_version, java_path)));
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
  b.bind("install_minecraft_instance", &cmd_install_minecraft_instance);
}

}  // namespace quarn::instances
