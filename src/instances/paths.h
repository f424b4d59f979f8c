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

// How a refusal of an instance begins, unless the command says what it was asked to do.
inline constexpr std::string_view kInstanceRefused = "No se puede usar la instancia";

// <data dir>/instances/<id>; creates nothing. Where a link stands in the folder's place (wherever it
// leads, or nowhere) the answer is linked_instance_refusal: no command reads, writes or opens an
// instance through one, so what it leads to, outside the data folder maybe, is left alone.
Result<std::filesystem::path> instance_dir(const framework::AppHandle& app, const InstanceId& id,
                                           std::string_view refused = kInstanceRefused);

// Whether a link stands in the place of the instance folder `dir` (not followed).
bool instance_folder_is_link(const std::filesystem::path& dir);

// "<refused>: en el lugar de su carpeta (instances/<id>) hay un enlace, y un enlace en ese lugar
// nunca se sigue. Pon allí la carpeta misma de la instancia y vuelve a intentarlo."
std::string linked_instance_refusal(const std::filesystem::path& dir,
                                    std::string_view refused = kInstanceRefused);

}  // namespace quarn::instances
