#pragma once
// Whether the data folder can be handed on as it is, told before Qt starts and before anything is
// written: the window's web storage and the game's Java take its path only as text.
#include <filesystem>
#include <optional>
#include <string>

namespace quarn::app {

// The message for the user when the data folder's path is not UTF-8 text: the web engine would
// keep the page's storage, and Java would look for the game, in a folder whose name has U+FFFD in
// place of those bytes, which is another folder or none. The folder is named with U+FFFD.
std::optional<std::string> unusable_data_folder_message(const std::filesystem::path& data_dir);

}  // namespace quarn::app
