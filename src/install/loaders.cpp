/*
 * Gets the loader profile for an installation by one of three routes, chosen in install_loader.
 * Vanilla answers an empty optional at once. Fabric and Quilt share install_from_meta: it
 * downloads the loader list for the game version, lets choose_loader_version pick an element, then
 * downloads the profile of that version. Forge and NeoForge go to install_with_official_installer.
 * The requested version is normalized first, so the later steps see either a trimmed, non-empty
 * text or nothing.
 */
#include "install/loaders.h"

#include <algorithm>

#include "base/text.h"
#include "install/metadata.h"
#include "install/rules.h"
#include "instances/instance.h"

namespace quarn::install {

std::optional<std::string> normalize_loader_version(const std::optional<std::string>& requested) {
  if (!requested) return std::nullopt;
  std::string trimmed(trim_unicode(*requested));
  // The comparison is exact and follows the trimming: " recommended " becomes nothing, while
  // "Recommended" stays a version to look for.
  if (trimmed.empty() || trimmed == "recommended") return std::nullopt;
  return trimmed;
}

namespace {

const nlohmann::json* loader_member(const nlohmann::json& element, std::string_view key) {
  const nlohmann::json* loader = json_member(element, "loader");
  return loader ? json_member(*loader, key) : nullptr;
}

struct MetaService {
  std::string_view display;  // "Fabric" / "Quilt"
  std::string_view base;
  std::string_view api;  // "/v2" / "/v3"
  bool stable_flag;
};

Result<nlohmann::json> install_from_meta(const security::HttpClient& client, const MetaService& service,
                                         const LoaderRequest& request,
                                         const std::optional<std::string>& requested) {
  std::string list_url =
      std::string(service.base) + std::string(service.api) + "/versions/loader/" + request.game_version;
  QUARN_TRY(std::vector<nlohmann::json> list, fetch_json_array(client, list_url));
  LoaderChoice choice = choose_loader_version(list, requested, service.stable_flag);
  std::string name(service.display);
  switch (choice.pick) {
    case LoaderPick::NotListed:
      // *requested holds a value here, since NotListed is returned only when a version was
      // requested.
      return fail("Versión de " + name + " " + *requested + " no disponible para " + request.game_version);
    case LoaderPick::EmptyList:
      return fail(name + " no está disponible para Minecraft " + request.game_version);
    case LoaderPick::NoVersionText:
      return fail("Versión de " + name + " inválida.");
    case LoaderPick::Found:
      break;
  }
  return fetch_json_value(client, list_url + "/" + choice.version + "/profile/json");
}

}  // namespace

LoaderChoice choose_loader_version(const std::vector<nlohmann::json>& list,
                                   const std::optional<std::string>& requested, bool stable_flag) {
  // A request is matched exactly, with no fallback to another version; with an empty list it
  // therefore gives NotListed, not EmptyList.
  if (requested) {
    for (const auto& element : list) {
      const nlohmann::json* version = loader_member(element, "version");
      if (version && version->is_string() && version->get_ref<const std::string&>() == *requested)
        return {LoaderPick::Found, *requested};
    }
    return {LoaderPick::NotListed, {}};
  }
  if (list.empty()) return {LoaderPick::EmptyList, {}};
  // The first element stands unless a stable one is found. For a list of 0.3 (stable false) and
  // 0.2 (stable true), the flag makes the choice 0.2; without it the choice is 0.3.
  const nlohmann::json* chosen = &list.front();
  if (stable_flag) {
    for (const auto& element : list) {
      const nlohmann::json* stable = loader_member(element, "stable");
      if (stable && stable->is_boolean() && stable->get<bool>()) {
        chosen = &element;
        break;
      }
    }
  }
  const nlohmann::json* version = loader_member(*chosen, "version");
  // Only the chosen element is examined; later ones are not tried when its version is missing or
  // no string.
  if (!version || !version->is_string()) return {LoaderPick::NoVersionText, {}};
  return {LoaderPick::Found, version->get<std::string>()};
}

Result<std::optional<nlohmann::json>> install_loader(framework::AppHandle& app,
                                                     const security::HttpClient& client,
                                                     const LoaderRequest& request) {
  std::optional<std::string> requested = normalize_loader_version(request.loader_version);
  switch (request.loader) {
    case instances::Loader::Vanilla:
      return std::optional<nlohmann::json>{};
    case instances::Loader::Fabric: {
      static constexpr MetaService fabric{"Fabric", kFabricMeta, "/v2", true};
      return install_from_meta(client, fabric, request, requested);
    }
    case instances::Loader::Quilt: {
      static constexpr MetaService quilt{"Quilt", kQuiltMeta, "/v3", false};
      return install_from_meta(client, quilt, request, requested);
    }
    case instances::Loader::Forge:
    case instances::Loader::NeoForge:
      break;
  }
  LoaderRequest normalized = request;
  // The installer gets the normalized version, so blank text and "recommended" reach it as no
  // version at all.
  normalized.loader_version = requested;
  return install_with_official_installer(app, client, normalized);
}

}  // namespace quarn::install
