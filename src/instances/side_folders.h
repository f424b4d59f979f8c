#pragma once
// The launcher's own folders beside the instances, under names no listing reads (not ids):
// `.removed` holds folders being removed, `.creating` folders being made. Each is reached
// without following a link, and what a killed process left in one goes at a later sweep.
#include <string_view>
#include <system_error>

#include "platform/unique_fd.h"

namespace quarn::instances {

inline constexpr std::string_view kRemovedInstancesFolder = ".removed";
inline constexpr std::string_view kCreatingInstancesFolder = ".creating";

// The folder `name` in the instances folder open at `root_fd`, made when missing and opened
// without following a link. The name is the launcher's own: whatever else stands there (a file, a
// pipe, a link, which goes itself and never what it leads to) is removed as a leftover would be.
// None, with `ec` set, where that cannot be done or the folder cannot be opened.
platform::UniqueFd open_side_folder(int root_fd, std::string_view name, std::error_code& ec);

// Removes every entry of the side folder open at `folder_fd` but those whose folder lock another
// holder has (a removal or a creation still at work on it).
void sweep_side_folder(int folder_fd);

}  // namespace quarn::instances
