#pragma once
// Module app, file by file:
//   command_table.h — the program's commands, as the page names them
//   dispatcher.h — routes every command by name: two answered in place, the rest as tasks
//   managed_states.h — registers the managed states
//   sync_commands.h — the two synchronous commands
//   display_check.h — whether the window has a display, told before Qt starts
//   data_folder_check.h — whether the data folder's path can be handed on as it is, told before Qt starts
//   data_folder_trial.h — the check's trial of the data folder, and the removal of trials left there
//   run_app.h — start-up: assembles the application and runs the event loop (compiled into the executable)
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
