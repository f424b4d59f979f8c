/*
 * Builds the query for one major version and image type, and picks the package out of the decoded
 * answer.
 */
#include "java/adoptium.h"

namespace quarn::java {

std::string adoptium_query_url(std::uint32_t major, std::string_view image_type) {
  return "https://api.adoptium.net/v3/assets/latest/" + std::to_string(major) +
         "/hotspot?architecture=" + std::string(kAdoptiumArch) + "&image_type=" + std::string(image_type) +
         "&os=" + std::string(kAdoptiumOs) + "&vendor=eclipse";
}

std::optional<ChosenPackage> first_package(const std::vector<AdoptiumAsset>& assets) {
  if (assets.empty()) return std::nullopt;
  const AdoptiumAsset& first = assets.front();
  // Both levels are optional in the answer, so each is tested before it is dereferenced.
  if (!first.binary || !first.binary->package) return std::nullopt;
  return ChosenPackage{first.release_name, *first.binary->package};
}

}  // namespace quarn::java
