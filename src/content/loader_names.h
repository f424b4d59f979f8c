#pragma once
// Loader names as catalogues and modpack indexes write them, turned into the launcher's Loader.
#include <optional>
#include <string_view>

#include "instances/instance.h"

namespace quarn::content {

// "fabric"/"fabric-loader", "forge", "neoforge", "quilt"/"quilt-loader", "vanilla", ASCII case
// ignored; anything else gives nothing.
std::optional<instances::Loader> parse_loader_name(std::string_view text);

// A loader that runs mods: Fabric, Forge, NeoForge or Quilt.
inline bool is_mod_loader(instances::Loader loader) {
  return loader != instances::Loader::Vanilla;
}

// The built-in block icon of a loader.
std::string_view loader_icon(instances::Loader loader);

}  // namespace quarn::content
