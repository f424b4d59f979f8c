/*
 * Decides which paths a modpack may write and writes its override files. An archive entry's name
 * is first normalised and sorted by pack_entry, the collected paths can then be checked against
 * each other by check_pack_paths, and write_overrides puts the data on disk. Paths are relative
 * and '/'-separated throughout, and checked_pack_path is applied again at the moment of writing.
 */
#include "content/pack_paths.h"

#include <system_error>
#include <unordered_set>

#include "base/ascii.h"
#include "base/file_error.h"
#include "instances/create.h"
#include "instances/launcher_files.h"
#include "platform/atomic_file.h"
#include "platform/no_links.h"
#include "security/safe_path.h"

namespace quarn::content {

// Only the first component is compared with the launcher's names, ignoring letter case: "Icon.PNG"
// and "instance.json/x" are refused, "mods/icon.png" is not. On a disk that ignores case, a
// differently cased name would reach the same file.
Result<std::string> checked_pack_path(std::string_view path) {
  QUARN_TRY(const auto relative, security::safe_relative_path(path));
  const std::string text = relative.generic_string();
  // The launcher's own name at the root, as a file or as a folder with something below it.
  const std::string_view first = std::string_view(text).substr(0, text.find('/'));
  for (std::string_view own : instances::kLauncherFiles) {
    if (equal_ignoring_ascii_case(first, own))
      return fail("Ruta relativa insegura rechazada: " + std::string(path));
  }
  return text;
}

namespace {

// No name, or what macOS leaves in an archive beside the files.
bool is_junk(std::string_view name) {
  if (name.empty()) return true;
  return name.starts_with("__MACOSX/") || name == ".DS_Store" || name.ends_with("/.DS_Store");
}

// The rest of `name` after `folder`, when there is a rest.
std::optional<std::string_view> below(std::string_view name, std::string_view folder) {
  // A name equal to the folder has no rest: "overrides/" gives nothing, "overrides/a.txt" gives
  // "a.txt".
  if (name.size() <= folder.size() || !name.starts_with(folder)) return std::nullopt;
  return name.substr(folder.size());
}

}  // namespace

Result<std::optional<PackEntry>> pack_entry(std::string_view text, bool is_folder, const PackWalk& walk) {
  if (is_folder) return std::nullopt;
  std::string name(text);
  // Done before any comparison, because the junk test and the override folders are written with
  // '/'.
  for (char& c : name)
    if (c == '\\') c = '/';
  if (is_junk(name)) return std::nullopt;
  std::optional<std::string_view> rest;
  for (const std::string& folder : walk.folders)
    if (!rest) rest = below(name, folder);
  if (!rest && !walk.every_entry) {
    // A file named as an override folder is no folder, and no file's name ends in '/'.
    for (const std::string& folder : walk.folders)
      if (name == folder) QUARN_CHECK(security::safe_relative_path(name));
    return std::nullopt;
  }
  if (walk.every_entry) QUARN_CHECK(security::safe_relative_path(name));

  PackEntry entry;
  // The rest is checked by itself because it alone becomes the path in the instance:
  // "overrides//x" leaves "/x".
  if (rest) {
    if (walk.refuse_launcher_names) {
      QUARN_TRY(entry.override_path, checked_pack_path(*rest));
    } else {
      QUARN_TRY(const auto relative, security::safe_relative_path(*rest));
      entry.override_path = relative.generic_string();
    }
  }
  // Moved last, since `rest` is a view into `name` and would dangle after the move.
  entry.name = std::move(name);
  return std::optional<PackEntry>(std::move(entry));
}

Result<void> check_pack_paths(const std::vector<std::string>& files) {
  for (const std::string& file : files)
    if (!security::names_fit_disk(file))
      return fail("El modpack usa «" + file + "» con un nombre demasiado largo para el disco.");
  const auto clash = [](std::string_view path) {
    return fail("El modpack usa «" + std::string(path) + "» como archivo y como carpeta a la vez.");
  };
  // The set holds views into `files`, which must stay unchanged while it is in use.
  const std::unordered_set<std::string_view> written(files.begin(), files.end());
  for (const std::string& file : files) {
    for (const std::string_view folder : instances::kInstanceFolders)
      if (file == folder) return clash(file);
    // Looks up each folder above the file: "config/a/b.txt" tests "config" and "config/a". The
    // full path is not looked up, so a duplicate is no clash.
    for (auto slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1)) {
      const std::string_view above = std::string_view(file).substr(0, slash);
      if (written.contains(above)) return clash(above);
    }
  }
  return {};
}

// Stops at the first failure; overrides written before it stay in place. For a path listed twice,
// the later data replaces the earlier.
Result<void> write_overrides(int folder_fd, const std::vector<PackOverride>& overrides) {
  // The pack's files come folder by folder: each folder is opened once for all of its own.
  platform::FolderWalk walk(folder_fd, platform::FolderWalk::Missing::Make);
  for (const auto& entry : overrides) {
    // Needed even for entries from pack_entry, which lets launcher names through unless the walk
    // refuses them.
    QUARN_TRY(const std::string relative, checked_pack_path(entry.path));
    const auto [above, name] = platform::folder_and_name(relative);
    std::error_code ec;
    const int at = walk.open(above, ec);
    if (at < 0) return fail("Error creando carpeta override: " + file_error_text(ec));
    if (auto failed = platform::write_file_atomic_at(at, std::string(name), entry.data,
                                                     platform::temp_name(".override-", ".tmp"),
                                                     platform::Flush::AtBarrier))
      return fail("Error escribiendo override " + entry.path + ": " + failed->cause);
  }
  return {};
}

}  // namespace quarn::content
