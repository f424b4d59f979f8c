#pragma once
#include <cstdint>
#include <optional>

namespace quarn::platform {

// Total physical memory in bytes, or nothing when the system query fails.
std::optional<std::uint64_t> total_physical_memory();

}  // namespace quarn::platform
