#pragma once
// The hosts that a managed Java download and each of its redirects may name.
#include <array>
#include <string_view>

namespace quarn::java {

inline constexpr std::array<std::string_view, 4> JAVA_HOSTS = {
    "api.adoptium.net",
    "github.com",
    "objects.githubusercontent.com",
    "release-assets.githubusercontent.com",
};

}  // namespace quarn::java
