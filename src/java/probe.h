#pragma once
// How the major version of a Java executable is told: its runtime's release file when there is
// one, else the "java.specification.version" property it prints.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::java {

// A runtime that takes longer than this to print its properties is taken for broken.
inline constexpr std::chrono::seconds kProbeTimeout{30};

// "17" -> 17, "+8" -> 8; digits only, no overflow.
std::optional<std::uint32_t> parse_major_number(std::string_view text);

// The major version from the JAVA_VERSION line of a release file ("1.8.0_392" -> 8,
// "\"21.0.2\"" -> 21), or nothing when no line gives one.
std::optional<std::uint32_t> major_from_release(std::string_view release_text);

// The major version from the joined outputs of `java -XshowSettings:properties -version`.
std::optional<std::uint32_t> major_from_properties(std::string_view output);

// Blocking: the release file two levels above `path`, else one run of the executable.
Result<std::uint32_t> probe_java_executable(const std::string& path);

}  // namespace quarn::java
