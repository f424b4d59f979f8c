/*
 * Reads the RAM size from sysinfo, counted in units of mem_unit bytes, and has malloc_trim release
 * free heap memory.
 */
#include "platform/memory.h"

#include <malloc.h>
#include <sys/sysinfo.h>

namespace quarn::platform {

std::optional<std::uint64_t> total_physical_memory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

void return_free_heap_memory() {
  malloc_trim(0);
}

}  // namespace quarn::platform
