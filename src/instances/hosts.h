#pragma once
#include <array>
#include <string_view>

namespace quarn::instances {

// Where set_instance_icon_from_url may fetch a picture from: the Modrinth file CDN, the three
// CurseForge file CDN hosts and GitHub's raw-file host.
inline constexpr std::array<std::string_view, 5> kIconHosts = {"cdn.modrinth.com", "media.forgecdn.net",
                                                               "edge.forgecdn.net", "mediafilez.forgecdn.net",
                                                               "raw.githubusercontent.com"};

}  // namespace quarn::instances
