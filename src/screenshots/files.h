#pragma once
// The commands on one screenshot, named by instance id and file name (never by a path), and on
// the screenshots folder of one instance. A picture is only ever a regular file reached from the
// instance folder without following a link: a link in its place, or `screenshots` or the instance
// folder being a link, is no picture (nothing behind a link is read, copied, opened or removed).
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "framework/app_handle.h"
#include "instances/paths.h"

namespace quarn::screenshots {

// <instances>/<id>/screenshots/<name> once the name passed its check; nothing on disk is looked at.
// The commands check the name before the id they hand in, so a bad name is told before a bad id.
Result<std::filesystem::path> resolve_screenshot_path(const framework::AppHandle& app,
                                                      const instances::InstanceId& instance_id,
                                                      std::string_view file_name);

// The whole picture as "data:<type>;base64,<bytes>", the type told by the name. A link, a folder
// or a FIFO in the picture's place: "La captura no es un archivo de imagen normal."; a picture
// over 32 MB: "La captura supera el límite permitido (32 MB)."
Result<std::string> get_screenshot_full(const framework::AppHandle& app,
                                        const instances::InstanceId& instance_id, std::string_view file_name);

// Copies the picture to the absolute path `dest_path` (blanks around it ignored), replacing a file
// there whole: the copy goes to a temporary file beside it first.
Result<void> export_screenshot(const framework::AppHandle& app, const instances::InstanceId& instance_id,
                               std::string_view file_name, std::string_view dest_path);

// True when the picture was removed, false when there was none.
Result<bool> delete_screenshot(const framework::AppHandle& app, const instances::InstanceId& instance_id,
                               std::string_view file_name);

// Hands the picture to the system's application for it.
Result<void> open_screenshot_file(framework::AppHandle& app, const instances::InstanceId& instance_id,
                                  std::string_view file_name);

// Creates the instance's screenshots folder when missing and shows it in the file manager.
Result<void> open_screenshot_folder(framework::AppHandle& app, const instances::InstanceId& instance_id);

}  // namespace quarn::screenshots
