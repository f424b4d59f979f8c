#pragma once
// The hosts that the default skins may be downloaded from.
#include <array>
#include <string_view>

namespace quarn::auth {

inline constexpr std::array<std::string_view, 2> SKIN_HOSTS = {
    "api.minecraftservices.com",
    "raw.githubusercontent.com",
};

}  // namespace quarn::auth
