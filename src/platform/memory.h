#pragma once
#include <cstdint>
#include <optional>

namespace quarn::platform {

// Total physical memory in bytes, or nothing when the system query fails.
std::optional<std::uint64_t> total_physical_memory();

// Hands the heap memory the process has freed back to the system. The allocator keeps freed
// memory for later use, and a process whose engine drew much once (a view's pictures and
// shaders) would go on holding it while it sits idle.
void return_free_heap_memory();

}  // namespace quarn::platform
