#pragma once
#include <mutex>
#include <string>
#include <unordered_set>

namespace quarn::content {

// The instances with a content or modpack installation under way (canonical ids); see
// install_guard.h for the operations that enter and leave it.
struct ContentState {
  std::mutex lock;
  std::unordered_set<std::string> installing_instances;  // guarded by `lock`
};

}  // namespace quarn::content
