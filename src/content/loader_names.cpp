#include "content/loader_names.h"

#include "base/ascii.h"

namespace quarn::content {

std::optional<instances::Loader> parse_loader_name(std::string_view text) {
  using instances::Loader;
  if (equal_ignoring_ascii_case(text, "fabric-loader")) return Loader::Fabric;
  if (equal_ignoring_ascii_case(text, "quilt-loader")) return Loader::Quilt;
  return instances::loader_from_name(text);
}

}  // namespace quarn::content
