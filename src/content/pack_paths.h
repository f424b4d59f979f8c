#pragma once
// The paths a modpack of either catalogue may write into a new instance, and its override files.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quarn::content {

// A relative path that the launcher keeps for itself at the instance root (instances/
// launcher_files.h: instance.json, loader_profile.json, icon.png, quarn-modpack.json, the mark of
// an unfinished pack, the list of a pack's files, the run lock), or anything below one of those
// names, is refused with the
// unsafe-path text, so a pack cannot set the Java path or the arguments a launch runs with,
// replace the launcher's marks, nor plant a folder where the run lock belongs.
Result<std::string> checked_pack_path(std::string_view path);

// Refuses a pack that writes one path both as a file and as a folder: a file above another of its
// files, or a file where every instance has a folder (mods, saves …). `files` are paths as
// `checked_pack_path` answers them; one path written twice is no clash (the later write wins).
Result<void> check_file_and_folder_clash(const std::vector<std::string>& files);

// One file the pack carries in its archive for the instance.
struct PackOverride {
  std::string path;  // relative to the instance, '/'-separated, checked
  std::string data;
};

// Writes each override under `folder`, creating the folders above it, each file replaced whole.
Result<void> write_overrides(const std::filesystem::path& folder, const std::vector<PackOverride>& overrides);

}  // namespace quarn::content
