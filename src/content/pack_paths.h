#pragma once
// The paths a modpack of either catalogue may write into a new instance, and its override files:
// how a pack archive's entries are walked for them, and how they are written.
#include <cstddef>
#include <filesystem>
#include <optional>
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

// Refuses a pack that writes a path with a name longer than the disk holds ("El modpack usa «…» con
// un nombre demasiado largo para el disco."), then one that writes one path both as a file and as
// a folder: a file above another of its files, or a file where every instance has a folder (mods,
// saves …). `files` are paths as `checked_pack_path` answers them; one path written twice is no
// clash (the later write wins).
Result<void> check_pack_paths(const std::vector<std::string>& files);

// One file the pack carries in its archive for the instance.
struct PackOverride {
  std::string path;  // relative to the instance, '/'-separated, checked
  std::string data;
};

// How a catalogue's pack archive is walked for the files it carries for the instance.
struct PackWalk {
  // The folders whose files are the overrides, each ending in '/', tried in order.
  std::vector<std::string> folders;
  // Every entry is handed on, its whole name checked first (the pack's own records lie beside
  // the overrides); otherwise only the overrides are, and every other entry is passed over.
  bool every_entry = false;
  // An override over one of the launcher's own names (checked_pack_path) is refused already here,
  // rather than when the pack's paths are gathered.
  bool refuse_launcher_names = false;
  // The entry the catalogue found as the pack's own record by its stored name: passed over, so that
  // no name it also carries makes it an override.
  std::optional<std::size_t> own_record;
};

// One entry the walk hands on.
struct PackEntry {
  std::string name;                          // the entry's UTF-8 name, with '/' for '\'
  std::optional<std::string> override_path;  // below one of the folders: the path in the instance
};

// What an entry is to the walk, by its UTF-8 name and by whether it is a folder, which its stored
// name tells (the two names may differ where the archive gives a Unicode name beside the stored
// one): nothing for a folder, for what macOS leaves in an archive (__MACOSX/, .DS_Store) and,
// unless every entry is walked, for a name outside the override folders. A name or an override
// path that is no safe relative path fails with its text: so does a file's name that ends in '/'.
Result<std::optional<PackEntry>> pack_entry(std::string_view name, bool is_folder, const PackWalk& walk);

// Hands each entry of `entries` (archive entries with a UTF-8 `name` and `is_directory()` by
// their stored name, in archive order) that the walk keeps to `visit(index, PackEntry)`, which
// answers Result<void>; the first failure ends the walk.
template <class Entries, class Visit>
Result<void> walk_pack(const Entries& entries, const PackWalk& walk, Visit&& visit) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == walk.own_record) continue;
    QUARN_TRY(std::optional<PackEntry> entry, pack_entry(entries[i].name, entries[i].is_directory(), walk));
    if (entry) QUARN_CHECK(visit(i, std::move(*entry)));
  }
  return {};
}

// Writes each override below the folder open at `folder_fd`, each file replaced whole, each folder
// on the way made when missing; every step is taken from the folder above without following a
// link, so a link put in place of any folder leads no file elsewhere. The files reach the disk at
// the barrier of the pack's work.
Result<void> write_overrides(int folder_fd, const std::vector<PackOverride>& overrides);

}  // namespace quarn::content
