/*
 * Adapts the Java module's probe and scan to the callbacks choose_java takes, keeping the scan's
 * order.
 */
#include "launch/java_lookup.h"

#include "java/java.h"

namespace quarn::launch {

JavaLookup system_java_lookup(const framework::AppHandle& app) {
  JavaLookup lookup;
  lookup.probe = [](const std::string& path) { return java::probe_java_major(path); };
  // Holds app by reference, so the handle must outlive the returned lookup.
  lookup.scan = [&app]() -> Result<std::vector<JavaCandidate>> {
    QUARN_TRY(const java::JavaStatus status, java::scan_java_installations(app));
    std::vector<JavaCandidate> found;
    for (const auto& runtime : status.installations) found.push_back({runtime.path, runtime.major_version});
    return found;
  };
  return lookup;
}

}  // namespace quarn::launch
