#pragma once
// Stand-in Java runtimes for tests: a folder with bin/java, a shell script that answers the
// properties probe the way a real JVM does (on standard error) and writes one line per call to
// bin/java.calls, and optionally the runtime's release file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::test {

// The script's text: `-XshowSettings:properties -version` prints the properties with
// java.specification.version = `spec_version`; `-version` alone prints a version banner.
std::string fake_java_script(std::string_view spec_version);

// Writes `home`/bin/java (executable) and, when given, `home`/release with the line
// JAVA_VERSION=`release_value` (written as given, quotes included). Answers the executable.
std::filesystem::path write_fake_java(const std::filesystem::path& home, std::string_view spec_version,
                                      const std::optional<std::string>& release_value = std::nullopt);

// How many times the fake java at `exe` was run.
int fake_java_calls(const std::filesystem::path& exe);

}  // namespace quarn::test
