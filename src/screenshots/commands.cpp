/*
 * Binds the screenshot commands to their names and adapts each call to the functions of the
 * gallery and files modules. A handler reads its arguments from the invocation, checks the names
 * in them, calls one function on the app and turns the result into JSON. The first step that fails
 * ends the command with its error. Handlers share no state.
 */
#include "screenshots/commands.h"

#include "instances/paths.h"
#include "screenshots/files.h"
#include "screenshots/gallery.h"
#include "screenshots/names.h"

namespace quarn::screenshots {

namespace {

using framework::Invocation;
using Json = nlohmann::ordered_json;
using instances::InstanceId;

// The instance of the picture a command names, its id checked once here. The picture's name is
// judged first: a command that names both wrongly is told about the name.
Result<InstanceId> picture_instance(std::string_view instance_id, std::string_view file_name) {
  // Only the verdict is used here: resolve_screenshot_path checks the name again and builds the
  // path from what that check returns.
  QUARN_CHECK(validate_screenshot_file_name(file_name));
  return InstanceId::check(instance_id);
}

Result<Json> cmd_list_screenshots(const Invocation& inv) {
  return list_screenshots(*inv.app);
}

Result<Json> cmd_get_screenshot_full(const Invocation& inv) {
  QUARN_TRY(const std::string instance_id, inv.arg<std::string>("instanceId"));
  QUARN_TRY(const std::string file_name, inv.arg<std::string>("fileName"));
  QUARN_TRY(const InstanceId id, picture_instance(instance_id, file_name));
  QUARN_TRY(std::string data_url, get_screenshot_full(*inv.app, id, file_name));
  // Moved, not copied: a picture at the 32 MB cap is about 43 MB as base64.
  return Json(std::move(data_url));
}

Result<Json> cmd_export_screenshot(const Invocation& inv) {
  QUARN_TRY(const std::string instance_id, inv.arg<std::string>("instanceId"));
  QUARN_TRY(const std::string file_name, inv.arg<std::string>("fileName"));
  QUARN_TRY(const std::string dest_path, inv.arg<std::string>("destPath"));
  QUARN_TRY(const InstanceId id, picture_instance(instance_id, file_name));
  // The destination goes on unchecked: export_screenshot trims it and refuses a relative one, but
  // opens the picture first, so a missing picture is told before a bad destination.
  QUARN_CHECK(export_screenshot(*inv.app, id, file_name, dest_path));
  return Json(nullptr);
}

Result<Json> cmd_delete_screenshot(const Invocation& inv) {
  QUARN_TRY(const std::string instance_id, inv.arg<std::string>("instanceId"));
  QUARN_TRY(const std::string file_name, inv.arg<std::string>("fileName"));
  QUARN_TRY(const InstanceId id, picture_instance(instance_id, file_name));
  QUARN_TRY(const bool removed, delete_screenshot(*inv.app, id, file_name));
  // False is an answer, not an error: deleting the same picture twice gives true, then false.
  return Json(removed);
}

Result<Json> cmd_open_screenshot_file(const Invocation& inv) {
  QUARN_TRY(const std::string instance_id, inv.arg<std::string>("instanceId"));
  QUARN_TRY(const std::string file_name, inv.arg<std::string>("fileName"));
  QUARN_TRY(const InstanceId id, picture_instance(instance_id, file_name));
  QUARN_CHECK(open_screenshot_file(*inv.app, id, file_name));
  return Json(nullptr);
}

Result<Json> cmd_open_screenshot_folder(const Invocation& inv) {
  QUARN_TRY(const std::string instance_id, inv.arg<std::string>("instanceId"));
  // With no picture name to judge first, the id is checked directly.
  QUARN_TRY(const InstanceId id, InstanceId::check(instance_id));
  QUARN_CHECK(open_screenshot_folder(*inv.app, id));
  return Json(nullptr);
}

}  // namespace

void register_commands(framework::CommandBinder& binder) {
  binder.bind("list_screenshots", &cmd_list_screenshots);
  binder.bind("get_screenshot_full", &cmd_get_screenshot_full);
  binder.bind("export_screenshot", &cmd_export_screenshot);
  binder.bind("delete_screenshot", &cmd_delete_screenshot);
  binder.bind("open_screenshot_file", &cmd_open_screenshot_file);
  binder.bind("open_screenshot_folder", &cmd_open_screenshot_folder);
}

}  // namespace quarn::screenshots
