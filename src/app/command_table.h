#pragma once
// Module app: the application's wiring: start-up (run_app.cpp, compiled into the executable), the
// command table, the dispatcher, the managed states, the two synchronous commands.
#include <array>
#include <optional>
#include <string_view>

namespace quarn::app {

inline constexpr std::size_t kCommandCount = 57;

// The program's commands, exactly as the front end names them.
extern const std::array<std::string_view, kCommandCount> kCommandNames;

// Position of `name` in the table: same length and same bytes, nothing else matches.
std::optional<std::size_t> match_command(std::string_view name);

bool is_synchronous_command(std::string_view name);

}  // namespace quarn::app
