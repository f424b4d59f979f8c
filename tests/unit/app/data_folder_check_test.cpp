#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/data_folder_check.h"
#include "support/temp_dir.h"

namespace data_folder_check_test {

namespace {

struct FolderCase {
  const char* what;
  std::string path;
  bool refused;
};

TEST(DataFolderCheck, OnlyAFolderWhosePathIsUtf8TextIsRefused) {
  const std::vector<FolderCase> cases = {
      {"plain", "/home/ana/.local/share/dev.quarn.launcher", false},
      {"accented, in UTF-8", "/home/ana/datos-\xC3\xB1/dev.quarn.launcher", false},
      {"a Latin-1 byte", "/home/ana/datos-\xF1/dev.quarn.launcher", true},
      {"a character cut short", "/home/\xC3/dev.quarn.launcher", true},
      {"an overlong slash", "/home/ana\xC0\xAF/dev.quarn.launcher", true},
      {"a surrogate", "/home/ana/\xED\xA0\x80/dev.quarn.launcher", true},
      {"in the folder's own name", "/home/ana/.local/share/quarn-\xFF", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quarn::app::unusable_data_folder_message(c.path).has_value(), c.refused) << c.what;
}

// The folder is named as the terminal can show it, and the way out is said.
TEST(DataFolderCheck, MessageNamesTheFolderWithReplacementCharactersAndXdgDataHome) {
  const auto message = quarn::app::unusable_data_folder_message("/home/ana/datos-\xF1/dev.quarn.launcher");
  ASSERT_TRUE(message);
  EXPECT_EQ(
      *message,
      "Error al iniciar Quarn Launcher: la ruta de la carpeta de datos "
      "«/home/ana/datos-\xEF\xBF\xBD/dev.quarn.launcher» no es texto UTF-8 válido, y ni la ventana ni Java "
      "podrían usarla tal cual. Elige otra carpeta con XDG_DATA_HOME (por ejemplo: "
      "XDG_DATA_HOME=\"$HOME/datos\" scripts/run).");
}

// Told by the folder itself or, while it is still to be made, by the nearest folder above it that
// exists; a file anywhere on the way is named.
TEST(DataFolderCheck, AFolderThatCannotBeWrittenIsRefusedNamingWhatStandsInTheWay) {
  quarn::test::TempDir root;
  std::ofstream(root / "file") << "x";
  std::filesystem::create_directories(root / "made" / "app");
  const std::string tail =
      " Elige otra carpeta con XDG_DATA_HOME (por ejemplo: XDG_DATA_HOME=\"$HOME/datos\" scripts/run).";
  const auto not_a_folder = [&](const std::string& data, const std::string& file) {
    return "Error al iniciar Quarn Launcher: no se puede usar la carpeta de datos «" + data + "»: «" + file +
           "» es un archivo, no una carpeta." + tail;
  };
  const std::string r = root.path().string();
  const struct {
    std::string data_dir;
    std::string said;  // empty: usable
  } cases[] = {
      {r + "/made/app", ""},
      {r + "/made/app/not/yet", ""},
      {r + "/new", ""},
      {r + "/file", not_a_folder(r + "/file", r + "/file")},
      {r + "/file/app", not_a_folder(r + "/file/app", r + "/file")},
      {r + "/file/a/b/app", not_a_folder(r + "/file/a/b/app", r + "/file")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quarn::app::unwritable_data_folder_message(c.data_dir).value_or(""), c.said) << c.data_dir;
}

// A link whose target is gone (a disk that is not mounted) would take no folder: mkdir through it
// answers "File exists". Told wherever it stands on the way, and nothing is made.
TEST(DataFolderCheck, ALinkThatLeadsNowhereIsRefusedSayingSo) {
  quarn::test::TempDir root;
  namespace fs = std::filesystem;
  fs::create_directories(root / "disk");
  fs::create_directory_symlink(root / "disk", root / "mounted");
  fs::create_directory_symlink(root / "unmounted" / "share", root / "gone");
  fs::create_directory_symlink(root / "gone", root / "chain");
  fs::create_directory_symlink("loop", root / "loop");
  std::ofstream(root / "file") << "x";
  fs::create_symlink(root / "file" / "under", root / "through-file");
  const std::string r = root.path().string();
  const std::string tail =
      " Elige otra carpeta con XDG_DATA_HOME (por ejemplo: XDG_DATA_HOME=\"$HOME/datos\" scripts/run).";
  const auto nowhere = [&](const std::string& data, const std::string& link) {
    return "Error al iniciar Quarn Launcher: no se puede usar la carpeta de datos «" + data + "»: «" + link +
           "» es un enlace que no lleva a ninguna parte (puede que su disco no esté montado)." + tail;
  };
  const struct {
    std::string data_dir;
    std::string said;  // empty: usable
  } cases[] = {
      {r + "/mounted/app", ""},  // a link to a folder is followed
      {r + "/mounted", ""},
      {r + "/gone", nowhere(r + "/gone", r + "/gone")},                  // the folder itself
      {r + "/gone/app", nowhere(r + "/gone/app", r + "/gone")},          // XDG_DATA_HOME
      {r + "/gone/a/b/app", nowhere(r + "/gone/a/b/app", r + "/gone")},  // further up
      {r + "/chain/app", nowhere(r + "/chain/app", r + "/chain")},       // to a link that leads nowhere
      {r + "/through-file/app", nowhere(r + "/through-file/app", r + "/through-file")},
      {r + "/loop/app", "Error al iniciar Quarn Launcher: no se puede escribir en la carpeta de datos «" + r +
                            "/loop/app»: hay un enlace en la ruta." + tail},  // a link to itself
  };
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = listing();
  for (const auto& c : cases)
    EXPECT_EQ(quarn::app::unwritable_data_folder_message(c.data_dir).value_or(""), c.said) << c.data_dir;
  EXPECT_EQ(listing(), before) << "nothing made";
}

// A folder of the kernel's own file systems takes no new entry, although access() lets root
// write there: refused for what it is, for any user.
TEST(DataFolderCheck, AFolderOfTheKernelIsRefused) {
  const std::string tail =
      " Elige otra carpeta con XDG_DATA_HOME (por ejemplo: XDG_DATA_HOME=\"$HOME/datos\" scripts/run).";
  const struct {
    const char* folder;
    unsigned long magic;
    std::string data_dir, said;
  } cases[] = {
      {"/sys/kernel", SYSFS_MAGIC, "/sys/kernel/zad.ezozeveradevo.rar",
       "«/sys/kernel/zad.ezozeveradevo.rar» («/sys/kernel»: es una carpeta del núcleo (sysfs), que no admite "
       "archivos nuevos)."},
      {"/proc/self", PROC_SUPER_MAGIC, "/proc/self/app",
       "«/proc/self/app» («/proc/self»: es una carpeta del núcleo (proc), que no admite archivos nuevos)."},
  };
  int checked = 0;
  for (const auto& c : cases) {
    struct statfs about {};
    // A chroot may have neither mounted.
    if (::statfs(c.folder, &about) != 0 || static_cast<unsigned long>(about.f_type) != c.magic) continue;
    ++checked;
    EXPECT_EQ(
        quarn::app::unwritable_data_folder_message(c.data_dir).value_or(""),
        "Error al iniciar Quarn Launcher: no se puede escribir en la carpeta de datos " + c.said + tail);
  }
  if (checked == 0) GTEST_SKIP() << "neither sysfs at /sys nor proc at /proc";
}

}  // namespace

}  // namespace data_folder_check_test
