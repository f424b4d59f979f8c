/*
 * Answers the app version and the machine's memory in GiB, keeping the arithmetic apart from the
 * system query.
 */
#include "app/sync_commands.h"

#include <algorithm>
#include <cmath>

#include "base/build_info.h"
#include "platform/memory.h"

namespace quarn::app {

std::string get_app_version() {
  return kAppVersion;
}

std::uint32_t memory_gb_from_total(std::optional<std::uint64_t> total_bytes) {
  double gib = std::floor(static_cast<double>(total_bytes.value_or(0)) * (1.0 / 1073741824.0));
  // A 64-bit byte count can reach 2^34 GiB, and casting a double beyond 32 bits is undefined, so
  // this clamp must precede the cast.
  double saturated = std::clamp(gib, 0.0, 4294967295.0);
  auto value = static_cast<std::uint32_t>(saturated);
  return std::clamp<std::uint32_t>(value, 2, 128);
}

std::uint32_t get_system_memory_gb() {
  return memory_gb_from_total(platform::total_physical_memory());
}

}  // namespace quarn::app
