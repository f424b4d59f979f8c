// The one walk of a pack archive's entries, in the two ways the catalogues walk it: only the
// override folder, the launcher's own names refused at once; or every entry, each name checked,
// the launcher's names left to the check of all the pack's paths.
#include "content/pack_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/unique_fd.h"
#include "support/temp_dir.h"

namespace pack_paths_test {

using namespace quarn;
using namespace quarn::content;
namespace fs = std::filesystem;

// What the walk makes of one entry: "-" passed over, "!" + the failure, else the name handed on
// and, after " > ", its path in the instance. A folder is told by its stored name; the name used
// is `name` (where the archive gives a Unicode name beside the stored one, the two differ).
std::string walked(std::string_view name, const PackWalk& walk, bool is_folder) {
  auto entry = pack_entry(name, is_folder, walk);
  if (!entry) return "!" + entry.error();
  if (!*entry) return "-";
  return (*entry)->name + ((*entry)->override_path ? " > " + *(*entry)->override_path : "");
}

TEST(PackWalk, OverrideFolderAloneOrEveryEntry) {
  const PackWalk overrides_only{.folders = {"overrides/"}, .refuse_launcher_names = true};
  const PackWalk every_entry{.folders = {"overrides/", "client-overrides/"}, .every_entry = true};
  struct Case {
    std::string stored, overrides_only, every_entry;
  } cases[] = {
      {"overrides/", "-", "-"},
      {"overrides\\config\\a.toml", "overrides/config/a.toml > config/a.toml",
       "overrides/config/a.toml > config/a.toml"},
      {"__MACOSX/overrides/._a", "-", "-"},
      {".DS_Store", "-", "-"},
      {"overrides/x/.DS_Store", "-", "-"},
      {"overrides/x.DS_Store", "overrides/x.DS_Store > x.DS_Store", "overrides/x.DS_Store > x.DS_Store"},
      {"client-overrides/options.txt", "-", "client-overrides/options.txt > options.txt"},
      {"modrinth.index.json", "-", "modrinth.index.json"},
      // outside the override folder, a name is only looked at when every entry is
      {"../evil.txt", "-", "!Segmento de ruta no permitido: ../evil.txt"},
      {"overrides/a/../../x", "!Segmento de ruta no permitido: a/../../x",
       "!Segmento de ruta no permitido: overrides/a/../../x"},
      {"overrides/instance.json", "!Ruta relativa insegura rechazada: instance.json",
       "overrides/instance.json > instance.json"},
  };
  for (const auto& c : cases) {
    const bool folder = c.stored.ends_with('/') || c.stored.ends_with('\\');
    EXPECT_EQ(walked(c.stored, overrides_only, folder), c.overrides_only) << c.stored;
    EXPECT_EQ(walked(c.stored, every_entry, folder), c.every_entry) << c.stored;
  }
}

// One entry, one decision: the stored name says whether it is a folder, and a file whose name (its
// Unicode one) ends in '/' is refused rather than taken for a folder and passed over.
TEST(PackWalk, AFolderIsToldByItsStoredNameAndAFileNeverEndsInASlash) {
  const PackWalk overrides_only{.folders = {"overrides/"}, .refuse_launcher_names = true};
  const PackWalk every_entry{.folders = {"overrides/", "client-overrides/"}, .every_entry = true};
  struct Case {
    std::string name;
    bool folder;
    std::string overrides_only, every_entry;
  } cases[] = {
      {"overrides/f.txt", true, "-", "-"},
      {"overrides/d/", false, "!Segmento de ruta no permitido: d/",
       "!Segmento de ruta no permitido: overrides/d/"},
      {"overrides/", false, "!Segmento de ruta no permitido: overrides/",
       "!Segmento de ruta no permitido: overrides/"},
      {"client-overrides/", false, "-", "!Segmento de ruta no permitido: client-overrides/"},
      {"elsewhere/", false, "-", "!Segmento de ruta no permitido: elsewhere/"},
      {"__MACOSX/overrides/", false, "-", "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(walked(c.name, overrides_only, c.folder), c.overrides_only) << c.name;
    EXPECT_EQ(walked(c.name, every_entry, c.folder), c.every_entry) << c.name;
  }
}

// Before any instance exists, every name a pack writes must fit on the disk, then no path may be
// both a file and a folder; the refusal names the path.
TEST(PackPaths, NamesTheDiskCannotHoldAndClashesAreRefused) {
  const std::string longest(255, 'a');
  const std::string code_page_longest = [] {  // 85 characters of three bytes: 255 bytes
    std::string s;
    for (int i = 0; i < 85; ++i) s += "\xE2\x94\x80";
    return s;
  }();
  struct Case {
    std::vector<std::string> paths;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {{"config/" + longest, "mods/" + longest, longest + "/a.txt", "config/" + code_page_longest}, ""},
      {{"config/a.toml", "config/" + longest + "b"},
       "El modpack usa «config/" + longest + "b» con un nombre demasiado largo para el disco."},
      {{longest + "b/a.txt"},
       "El modpack usa «" + longest + "b/a.txt» con un nombre demasiado largo para el disco."},
      {{"config/" + code_page_longest + "\xE2\x94\x80"},
       "El modpack usa «config/" + code_page_longest +
           "\xE2\x94\x80» con un nombre demasiado largo para el disco."},
      {{"config", "config/a.toml"}, "El modpack usa «config» como archivo y como carpeta a la vez."},
      // the name the disk cannot hold is told first
      {{"mods", "config/" + longest + "b"},
       "El modpack usa «config/" + longest + "b» con un nombre demasiado largo para el disco."},
  };
  for (const auto& c : cases) {
    const auto checked = check_pack_paths(c.paths);
    EXPECT_EQ(checked ? std::string() : checked.error(), c.refusal) << c.paths.front();
  }
}

}  // namespace pack_paths_test

namespace pack_paths_test {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The overrides go below the folder held open, each folder on the way made from the one above; a
// link met on the way (planted where a folder of the pack goes) is refused, and nothing reaches
// the folder it leads to.
TEST(PackOverrides, WrittenBelowTheHeldFolderNeverThroughALinkOnTheWay) {
  test::TempDir dir;
  const fs::path instance = dir / "instance", outside = dir / "outside";
  fs::create_directories(instance);
  fs::create_directories(outside);
  const platform::UniqueFd held(::open(instance.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Held, then traded away: the writes follow the folder, not its old path.
  fs::rename(instance, dir / "moved");
  fs::create_directory_symlink(outside, instance);

  const std::vector<PackOverride> files = {{"config/a.toml", "a=1"},
                                           {"config/deep/b/c.txt", "c"},
                                           {"options.txt", "fov"},
                                           {"config/a.toml", "a=2"}};
  ASSERT_TRUE(write_overrides(held.get(), files).ok());
  EXPECT_EQ(slurp(dir / "moved" / "config/a.toml"), "a=2");
  EXPECT_EQ(slurp(dir / "moved" / "config/deep/b/c.txt"), "c");
  EXPECT_EQ(slurp(dir / "moved" / "options.txt"), "fov");
  EXPECT_TRUE(fs::is_empty(outside));

  fs::create_directory_symlink(outside, dir / "moved" / "shaderpacks");
  EXPECT_EQ(write_overrides(held.get(), {{"shaderpacks/x/y.txt", "y"}}).error(),
            "Error creando carpeta override: una parte de la ruta no es una carpeta");
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace pack_paths_test
