/*
 * Turns loader names into Loader values and Loader values into icon names, keeping no state.
 */
#include "content/loader_names.h"

#include "base/ascii.h"

namespace quarn::content {

std::optional<instances::Loader> parse_loader_name(std::string_view text) {
  using instances::Loader;
  // Only the two "-loader" spellings are matched here; plain "fabric" falls through to
  // loader_from_name.
  if (equal_ignoring_ascii_case(text, "fabric-loader")) return Loader::Fabric;
  if (equal_ignoring_ascii_case(text, "quilt-loader")) return Loader::Quilt;
  return instances::loader_from_name(text);
}

std::string_view loader_icon(instances::Loader loader) {
  switch (loader) {
    case instances::Loader::Vanilla:
      return "block:grass";
    case instances::Loader::Fabric:
      return "block:crafting_table";
    case instances::Loader::Forge:
      return "block:diamond";
    case instances::Loader::NeoForge:
      return "block:obsidian";
    case instances::Loader::Quilt:
      return "block:bricks";
  }
  // Reached only by a value outside the cases above, which gets Vanilla's icon.
  return "block:grass";
}

}  // namespace quarn::content
