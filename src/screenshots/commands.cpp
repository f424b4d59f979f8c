#include "screenshots/commands.h"

#include "screenshots/files.h"
#include "screenshots/gallery.h"

namespace quarn::screenshots {

namespace {

using framework::Invocation;
using Json = nlohmann::ordered_json;

Result<Json> cmd_list_screenshots(const Invocation& inv) {
  return list_screenshots(*inv.app);
}

Result<Json> cmd_get_screenshot_full(const Invocation& inv) {
  QUARN_TRY(const std::string instance_id, inv.arg<std::string>("instanceId"));
  QUARN_TRY(const std::string file_name, inv.arg<std::string>("fileName"));
  QUARN_TRY(std::string data_url, get_screenshot_full(*inv.app, instance_id, file_name));
  return Json(std::move(data_url));
}

Result<Json> cmd_export_screenshot(const Invocation& inv) {
  QUARN_TRY(const std::string instance_id, inv.arg<std::string>("instanceId"));
  QUARN_TRY(const std::string file_name, inv.arg<std::string>("fileName"));
  QUARN_TRY(const std::string dest_path, inv.arg<std::string>("destPath"));
  QUARN_CHECK(export_screenshot(*inv.app, instance_id, file_name, dest_path));
  return Json(nullptr);
}

Result<Json> cmd_delete_screenshot(const Invocation& inv) {
  QUARN_TRY(const std::string instance_id, inv.arg<std::string>("instanceId"));
  QUARN_TRY(const std::string file_name, inv.arg<std::string>("fileName"));
  QUARN_TRY(const bool removed, delete_screenshot(*inv.app, instance_id, file_name));
  return Json(removed);
}

Result<Json> cmd_open_screenshot_file(const Invocation& inv) {
  QUARN_TRY(const std::string instance_id, inv.arg<std::string>("instanceId"));
  QUARN_TRY(const std::string file_name, inv.arg<std::string>("fileName"));
  QUARN_CHECK(open_screenshot_file(*inv.app, instance_id, file_name));
  return Json(nullptr);
}

Result<Json> cmd_open_screenshot_folder(const Invocation& inv) {
  QUARN_TRY(const std::string instance_id, inv.arg<std::string>("instanceId"));
  QUARN_CHECK(open_screenshot_folder(*inv.app, instance_id));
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
