#include "content/loader_names.h"

#include "base/ascii.h"

namespace quarn::content {

std::optional<instances::Loader> parse_loader_name(std::string_view text) {
  using instances::Loader;
  const std::string lower = ascii_lowercase(text);
  if (lower == "fabric" || lower == "fabric-loader") return Loader::Fabric;
  if (lower == "forge") return Loader::Forge;
  if (lower == "neoforge") return Loader::NeoForge;
  if (lower == "quilt" || lower == "quilt-loader") return Loader::Quilt;
  if (lower == "vanilla") return Loader::Vanilla;
  return std::nullopt;
}

}  // namespace quarn::content
