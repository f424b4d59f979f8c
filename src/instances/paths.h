#pragma once
// Instance ids and folders. An accepted id is exactly the canonical lower-case UUID text, so it
// can never bring a separator, a dot segment or a blank into a path.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "framework/app_handle.h"

namespace quarn::instances {

// The id unchanged, or "ID de instancia inválido." (not a UUID in any usual form) or
// "Formato de UUID de instancia inválido." (a UUID, but upper case, braces, URN or no hyphens).
Result<std::string> validate_instance_id(std::string_view id);

// An instance id that passed validate_instance_id where it came in (a command's argument, a folder
// name) or was made new; only those make one, so what is handed one never checks it again.
class InstanceId {
 public:
  static Result<InstanceId> check(std::string_view text);
  // A new random id (version 4 UUID), for an instance about to be made.
  static InstanceId generate();
  const std::string& text() const { return text_; }

 private:
  explicit InstanceId(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// <data dir>/instances; creates nothing.
Result<std::filesystem::path> instances_root(const framework::AppHandle& app);

// <data dir>/instances/<id>; creates nothing.
Result<std::filesystem::path> instance_dir(const framework::AppHandle& app, const InstanceId& id);

}  // namespace quarn::instances
