#pragma once
// Module java, file by file:
//   java.h — Java runtimes for the rest of the program: scan, probe, install
//   detect.h — where the scan looks, in order, and the list it makes
//   probe.h — the major version of one executable
//   adoptium.h — the Adoptium API's answer for a major version
//   managed_install.h — the managed Temurin installation step by step, into runtimes/java-N
//   runtime_archive.h — unpacking a runtime package into its folder
//   install_progress.h — the java-install-progress event
//   hosts.h — the hosts a managed Java download may name
//   commands.h — binds the module's commands
//
// Java runtimes for the rest of the program: find every runtime on this machine, tell the major
// version of one executable, find the executable inside a runtime folder, and install an official
// Eclipse Temurin runtime into the data directory.
//
//   QUARN_TRY(const JavaStatus status, java::scan_java_installations(app));   // highest major first
//   QUARN_TRY(const std::uint32_t major, java::probe_java_major(user_path));
//   QUARN_TRY(const JavaInstallation runtime, java::install_managed_java(app, 21));
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "framework/app_handle.h"
#include "json/json.h"

namespace quarn::java {

// One runtime found on the machine or installed by the program.
struct JavaInstallation {
  std::string path;  // the executable as found (not resolved through links)
  std::uint32_t major_version = 0;
  bool managed = false;  // installed by the program under `runtimes`
  std::string label;     // "Java 17 (Quarn Temurin)" / "Java 17 (Sistema)"

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<JavaInstallation>("JavaInstallation", required("path", &JavaInstallation::path),
                                    required("majorVersion", &JavaInstallation::major_version),
                                    required("managed", &JavaInstallation::managed),
                                    required("label", &JavaInstallation::label));
  }
};

// What a scan found, highest major version first (managed runtimes first among equals).
struct JavaStatus {
  bool has_any_java = false;
  bool has_java17 = false;                                 // 17, or 21 and newer
  bool has_java21 = false;                                 // 21 or newer
  std::optional<std::uint32_t> recommended_missing_major;  // 21 unless has_java21
  std::vector<JavaInstallation> installations;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<JavaStatus>("JavaStatus", required("hasAnyJava", &JavaStatus::has_any_java),
                              required("hasJava17", &JavaStatus::has_java17),
                              required("hasJava21", &JavaStatus::has_java21),
                              required("recommendedMissingMajor", &JavaStatus::recommended_missing_major),
                              required("installations", &JavaStatus::installations));
  }
};

// `runtimes` in the data directory (nothing is created).
Result<std::filesystem::path> managed_runtimes_dir(const framework::AppHandle& app);

// Every runtime of the machine: the managed ones, JAVA_HOME, the system's Java folders, and as a
// last resort `java` on PATH. Each one is probed; those that fail are left out, and so are those
// whose path is not UTF-8 (the page and the launch know a runtime only by its path as text).
Result<JavaStatus> scan_java_installations(const framework::AppHandle& app);

// The major version of the Java executable at `path`, from its runtime's release file or else
// from what it prints when asked for its properties.
Result<std::uint32_t> probe_java_major(const std::string& path);

// The executable of the runtime in `folder`: bin/java (or a bundle's Contents/Home/bin/java) in
// the folder itself or in its sub-folders down to two levels below `depth` 0; sub-folders whose
// name is not UTF-8 are passed over.
std::optional<std::filesystem::path> find_java_exe(const std::filesystem::path& folder, int depth = 0);

// Downloads, verifies and unpacks the current Eclipse Temurin runtime of `major_version` (8, 17
// or 21) into `runtimes/java-N`, replacing what is there only once the new one has proved to run,
// and reports its progress with "java-install-progress" events. Refused before anything is asked
// when the path of `runtimes` is not UTF-8: the runtime could not be named to the page there.
Result<JavaInstallation> install_managed_java(framework::AppHandle& app, std::uint32_t major_version);

}  // namespace quarn::java
