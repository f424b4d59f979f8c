#pragma once
// The hosts of the Modrinth catalogue and of the files a modpack may list.
#include <array>
#include <string_view>

namespace quarn::modrinth {

inline constexpr std::array<std::string_view, 1> MODRINTH_API_HOSTS = {"api.modrinth.com"};

inline constexpr std::array<std::string_view, 1> MODRINTH_CDN_HOSTS = {"cdn.modrinth.com"};

inline constexpr std::array<std::string_view, 6> MODPACK_DOWNLOAD_HOSTS = {
    "api.modrinth.com",
    "cdn.modrinth.com",
    "github.com",
    "raw.githubusercontent.com",
    "objects.githubusercontent.com",
    "gitlab.com",
};

}  // namespace quarn::modrinth
