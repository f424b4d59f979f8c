#pragma once
// The kinds of content and the folder of the instance each goes to.
#include <string_view>

namespace quarn::content {

enum class ContentKind { Mod, ResourcePack, ShaderPack, DataPack, World };

constexpr std::string_view content_folder(ContentKind kind) {
  switch (kind) {
    case ContentKind::Mod:
      return "mods";
    case ContentKind::ResourcePack:
      return "resourcepacks";
    case ContentKind::ShaderPack:
      return "shaderpacks";
    case ContentKind::DataPack:
      return "datapacks";
    case ContentKind::World:
      return "saves";
  }
  return "mods";
}

}  // namespace quarn::content
