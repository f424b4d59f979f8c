#pragma once
#include <filesystem>

namespace quarn::platform {

// $XDG_DATA_HOME (else ~/.local/share) joined with the bundle identifier; resolved afresh
// on every call, nothing is created.
std::filesystem::path resolve_data_dir();

}  // namespace quarn::platform
