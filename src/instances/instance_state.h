#pragma once
#include <mutex>

namespace quarn::instances {

struct InstanceState {
  // Held around reading and rewriting instance records.
  std::mutex instances_lock;
};

}  // namespace quarn::instances
