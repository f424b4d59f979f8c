#pragma once
// The managed installation of an Eclipse Temurin runtime, step by step: ask the Adoptium API for
// the current package, download it (redirects followed by hand, each address checked, size
// capped, SHA-256 verified), unpack it beside runtimes/java-N, prove that its java runs, and only
// then put it in place of the old runtime.
#include <cstdint>

#include "base/result.h"
#include "framework/app_handle.h"
#include "java/java.h"
#include "java/runtime_archive.h"

namespace quarn::java {

// The total time-out of the Adoptium answer; the package, a file body, has the stall bound.
inline constexpr std::uint64_t kInstallTimeoutSeconds = 180;
inline constexpr std::uint64_t kAdoptiumAnswerCap = 16 * 1024 * 1024;
inline constexpr int kMaxDownloadRequests = 5;  // the package link and four redirects

struct ManagedInstallLimits {
  std::uint64_t max_package_bytes = 262'144'000;  // "250 MB" in the messages
  ExtractLimits extract;
};

Result<JavaInstallation> install_managed_java_with(framework::AppHandle& app, std::uint32_t major_version,
                                                   const ManagedInstallLimits& limits);

}  // namespace quarn::java
