#pragma once
#include <mutex>
#include <string>
#include <unordered_set>

namespace quarn::content {

struct ContentState {
  std::mutex lock;
  std::unordered_set<std::string> installing_instances;  // guarded by `lock`
};

}  // namespace quarn::content
