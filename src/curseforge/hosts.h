#pragma once
// The hosts of the CurseForge API and of its file downloads (every redirect hop included).
#include <array>
#include <string_view>

namespace quarn::curseforge {

inline constexpr std::array<std::string_view, 1> CURSEFORGE_API_HOSTS = {"api.curseforge.com"};

inline constexpr std::array<std::string_view, 4> CURSEFORGE_CDN_HOSTS = {
    "api.curseforge.com",
    "edge.forgecdn.net",
    "mediafilez.forgecdn.net",
    "media.forgecdn.net",
};

}  // namespace quarn::curseforge
