#pragma once
// What this build of the launcher is, in the words of version profiles: the operating-system
// name and architectures their rules test, the key under `natives` that names the native
// classifier, and the class-path separator. The launch reads the same constants.
#include <array>
#include <string_view>

namespace quarn::install {

inline constexpr std::string_view kRulesOsName = "linux";

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::array<std::string_view, 2> kRulesArchNames = {"amd64", "x86_64"};
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::array<std::string_view, 2> kRulesArchNames = {"arm64", "aarch64"};
#else
#error "Unsupported architecture: add its names as version-profile rules spell them"
#endif

// `natives`.<key> holds the classifier name; "${arch}" in it stands for the pointer width.
inline constexpr std::string_view kNativesKey = "linux";
inline constexpr std::string_view kNativesArchPlaceholder = "${arch}";
inline constexpr std::string_view kNativesArchValue = "64";

inline constexpr char kClasspathSeparator = ':';

}  // namespace quarn::install
