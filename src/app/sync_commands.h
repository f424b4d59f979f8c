#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace quarn::app {

std::string get_app_version();

// Whole GiB of physical memory, rounded down and clamped to 2..128; a failed query counts as 0 bytes.
std::uint32_t memory_gb_from_total(std::optional<std::uint64_t> total_bytes);
std::uint32_t get_system_memory_gb();

}  // namespace quarn::app
