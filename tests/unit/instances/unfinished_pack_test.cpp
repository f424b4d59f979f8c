// A modpack instance is whole only when every file its pack lists is there: its unfinished marker
// removed by hand does not make half a pack installable, and what its killed downloads left goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "helpers.h"
#include "instances/unfinished_pack.h"
#include "platform/unique_fd.h"
#include "platform/uuid.h"
#include "security/body_sink.h"
#include "security/safe_path.h"

namespace unfinished_pack_test {

using namespace quarn;
using namespace quarn::instances;
namespace fs = std::filesystem;

constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

const std::string kUnreadable =
    "No se pudo leer la lista de archivos del modpack de esta instancia (quarn-modpack.files.json). Elimina "
    "la "
    "instancia e instala el modpack de nuevo.";

// How often a folder's entries are read, seen from outside the code that reads them: the kernel
// reports each read of a watched folder. The opens watched too keep two reads from being merged
// into one report.
class FolderReads {
 public:
  explicit FolderReads(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(::inotify_add_watch(fd_.get(), folder.c_str(), IN_ACCESS | IN_OPEN), 0) << folder;
  }
  // The reads since the watch began.
  std::size_t count() const {
    std::size_t reads = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(fd_.get(), buffer, sizeof buffer)) > 0;) {
      for (const char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        EXPECT_FALSE(event->mask & IN_Q_OVERFLOW);
        if ((event->mask & IN_ACCESS) && event->len == 0) ++reads;  // the folder itself, not a file in it
        at += sizeof(inotify_event) + event->len;
      }
    }
    return reads;
  }

 private:
  platform::UniqueFd fd_;
};

// A figure of this process from /proc/self/status, in KiB.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Makes the peak resident size start again from the present one.
bool reset_peak_memory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

// A pack's instance after a killed import whose marker was removed by hand: its list and the
// modpack record are there, two of the listed mods are missing, and the downloads that were
// writing them (and one of a file that did arrive) left their temporary files.
struct KilledPack {
  test::TempDir dir;
  fs::path folder = dir / "instance";
  const std::vector<std::string> listed = {"config/a.toml", "mods/a.jar", "mods/b.jar", "mods/c.jar",
                                           "mods/d.jar"};
  KilledPack() {
    fs::create_directories(folder);
    EXPECT_TRUE(record_pack_files(InstanceFolder::open(folder), listed).ok());
    test::write_file(folder / "quarn-modpack.json", R"({"dependencies":{"minecraft":"1.20.1"}})");
    for (const char* present : {"config/a.toml", "mods/a.jar", "mods/d.jar"})
      test::write_file(folder / present, "x");
    for (const std::string part : {"mods/b.", "mods/c.", "mods/d."})
      test::write_file(folder / (part + kUuid + ".part"), "half");
  }
  std::vector<fs::path> parts() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.path().extension() == ".part") found.push_back(entry.path());
    return found;
  }
};

TEST(UnfinishedPack, APackWithListedFilesMissingIsRefusedAndItsLeftoversGo) {
  KilledPack pack;
  test::write_file(pack.folder / "mods" / ("mine." + std::string(kUuid) + ".part"), "not the pack's");

  auto refused = refuse_unfinished_pack(InstanceFolder::open(pack.folder));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Al modpack de esta instancia le faltan archivos (2 de 5, entre ellos mods/b.jar). Elimina la "
            "instancia e instala el modpack de nuevo.");
  EXPECT_EQ(pack.parts(),
            std::vector<fs::path>{pack.folder / "mods" / ("mine." + std::string(kUuid) + ".part")})
      << "only the pack's own downloads are its leftovers";

  // Every listed file in place: the pack is whole.
  test::write_file(pack.folder / "mods/b.jar", "x");
  test::write_file(pack.folder / "mods/c.jar", "x");
  EXPECT_TRUE(refuse_unfinished_pack(InstanceFolder::open(pack.folder)).ok());
}

// A pack may list files whose names read as the leftovers of other files it lists ("look.<uuid>.part"
// beside "look.zip", a name of 255 bytes beside one whose temporary name is cut to the same stem):
// neither the check of its list nor the sweep of an ended installation takes them, while the true
// leftovers beside them go. Where the ended installation's list cannot be read, no file is known
// not to be the pack's, and nothing goes.
TEST(UnfinishedPack, AFileThePackListsIsNeverTakenForALeftover) {
  const std::string cut_stem(213, 'l');
  const std::vector<std::string> listed = {
      "resourcepacks/look.zip", "resourcepacks/look." + std::string(kUuid) + ".part",
      "resourcepacks/" + std::string(251, 'l') + ".zip", "resourcepacks/" + cut_stem + "." + kUuid + ".part"};
  const std::vector<std::string> leftovers = {
      "resourcepacks/look." + platform::new_uuid_v4() + ".part",
      "resourcepacks/" + cut_stem + "." + platform::new_uuid_v4() + ".part"};
  const struct {
    const char* what;
    bool marked;
    bool list_readable;
  } cases[] = {
      {"the pack's list", false, true},
      {"an installation that ended unfinished", true, true},
      {"an installation that ended unfinished, its list unreadable", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path folder = dir / "instance";
    for (const auto& path : listed) test::write_file(folder / path, "listed");
    for (const auto& path : leftovers) test::write_file(folder / path, "half");
    ASSERT_TRUE(record_pack_files(InstanceFolder::open(folder), listed).ok());
    if (!c.list_readable) test::write_file(folder / "quarn-modpack.files.json", "[");
    if (c.marked) test::write_file(folder / "quarn-modpack.unfinished", "");

    auto checked = refuse_unfinished_pack(InstanceFolder::open(folder));
    EXPECT_EQ(checked.ok(), !c.marked) << (checked.ok() ? "" : checked.error());
    for (const auto& path : listed) EXPECT_TRUE(fs::exists(folder / path)) << path;
    for (const auto& path : leftovers) EXPECT_EQ(fs::exists(folder / path), !c.list_readable) << path;
  }
}

// Once the pack's game is installed its files are the user's: one removed afterwards blocks nothing.
// A list that cannot be read is no proof of a whole pack; a list is one array of paths, nothing else.
TEST(UnfinishedPack, TheListStandsUntilTheGameIsInstalledAndMustBeReadable) {
  KilledPack pack;
  const fs::path list = pack.folder / "quarn-modpack.files.json";
  for (const std::string text :
       {R"([])", "[ \"mods\\/a.jar\" ,\n\t\"config/a.toml\" ]\n", R"(["mods/a.jar","mods/a.jar"])"}) {
    test::write_file(list, text);
    EXPECT_TRUE(refuse_unfinished_pack(InstanceFolder::open(pack.folder)).ok()) << text;
  }

  const std::vector<std::pair<std::string, std::string>> not_lists = {
      {"empty", ""},
      {"broken", "{"},
      {"an object", R"({"files":[]})"},
      {"a path alone", R"("mods/a.jar")"},
      {"a whole number", R"([1])"},
      {"a fraction", R"([1.5])"},
      {"null", R"([null])"},
      {"true", R"([true])"},
      {"a list in the list", R"([["mods/a.jar"]])"},
      {"a list in the middle", R"(["mods/a.jar",["mods/b.jar"],"mods/c.jar"])"},
      {"an object in the list", R"(["mods/a.jar",{}])"},
      {"a path leaving the instance", R"(["../outside.jar"])"},
      {"an absolute path", R"(["/etc/passwd"])"},
      {"an empty step", R"(["mods//a.jar"])"},
      {"a NUL", R"(["mods/a\u0000.jar"])"},
      {"a device name", R"(["mods/con.jar"])"},
      {"text after the list", R"(["mods/a.jar"] x)"},
      {"a second list", R"(["mods/a.jar"][])"},
      {"a trailing comma", R"(["mods/a.jar",])"},
      {"a list not closed", R"(["mods/a.jar")"},
      {"bytes that are no UTF-8", "[\"mods/\xff.jar\"]"},
      {"deep nesting", std::string(1000, '[') + std::string(1000, ']')},
  };
  for (const auto& [why, text] : not_lists) {
    test::write_file(list, text);
    auto refused = refuse_unfinished_pack(InstanceFolder::open(pack.folder));
    ASSERT_FALSE(refused.ok()) << why;
    EXPECT_EQ(refused.error(), kUnreadable) << why;
  }

  forget_pack_files(InstanceFolder::open(pack.folder));
  EXPECT_TRUE(refuse_unfinished_pack(InstanceFolder::open(pack.folder)).ok());
}

// A folder of many listed files is read once for the leftovers of all of them, not once for each.
// The missing file named is the first the list names, whatever order the check takes them in.
TEST(UnfinishedPack, AFolderOfManyListedFilesIsReadOnce) {
  test::TempDir dir;
  const fs::path folder = dir / "instance";
  std::vector<std::string> listed;
  for (int i = 0; i < 300; ++i) listed.push_back("mods/m-" + std::to_string(i) + ".jar");
  for (int i = 0; i < 300; ++i) {
    if (i != 7 && i != 150) test::write_file(folder / listed[i], "x");
    if (i % 10 == 0)
      test::write_file(folder / ("mods/m-" + std::to_string(i) + "." + kUuid + ".part"), "half");
  }
  ASSERT_TRUE(record_pack_files(InstanceFolder::open(folder), listed).ok());

  const FolderReads reads(folder / "mods");
  auto refused = refuse_unfinished_pack(InstanceFolder::open(folder));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(
      refused.error(),
      "Al modpack de esta instancia le faltan archivos (2 de 300, entre ellos mods/m-7.jar). Elimina la "
      "instancia e instala el modpack de nuevo.");
  EXPECT_EQ(reads.count(), 1u) << "times the folder's entries were read";
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "mods"), {}), 298) << "every leftover went";
}

// A listed folder that is a link is not entered: its files are missing, and what lies where it
// leads stays.
TEST(UnfinishedPack, AListedFolderThatIsALinkIsNotEntered) {
  KilledPack pack;
  const fs::path outside = pack.dir / "outside";
  test::write_file(outside / "b.jar", "x");
  test::write_file(outside / "c.jar", "x");
  test::write_file(outside / ("b." + std::string(kUuid) + ".part"), "not the pack's");
  fs::remove_all(pack.folder / "mods");
  fs::create_directory_symlink(outside, pack.folder / "mods");

  auto refused = refuse_unfinished_pack(InstanceFolder::open(pack.folder));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Al modpack de esta instancia le faltan archivos (4 de 5, entre ellos mods/a.jar). Elimina la "
            "instancia e instala el modpack de nuevo.");
  EXPECT_TRUE(fs::exists(outside / ("b." + std::string(kUuid) + ".part")));
}

// Listed folders at many depths, a link among them and names that sort around the '/': each file is
// looked up in its own folder, the leftovers of every true folder go, and the link is not entered.
TEST(UnfinishedPack, FoldersAtEveryDepthAreCheckedThroughTheFolderAbove) {
  test::TempDir dir;
  const fs::path folder = dir / "instance", outside = dir / "outside";
  const std::vector<std::string> listed = {"a/b/c/z.jar", "top.jar",        "a/x.jar",
                                           "a-b/w.jar",   "a/l/q.jar",      "a/b-c/v.jar",
                                           "a/b/y.jar",   "a/b/c/gone.jar", "a/b/c/d/e/f/u.jar"};
  for (const std::string& path : listed)
    if (!path.starts_with("a/l/") && !path.ends_with("gone.jar")) test::write_file(folder / path, "x");
  for (const std::string& path : listed) {
    const fs::path part = fs::path(path).replace_extension(std::string(kUuid) + ".part");
    if (!path.starts_with("a/l/")) test::write_file(folder / part, "half");
  }
  test::write_file(outside / "q.jar", "x");
  test::write_file(outside / ("q." + std::string(kUuid) + ".part"), "not the pack's");
  fs::create_directory_symlink(outside, folder / "a/l");
  ASSERT_TRUE(record_pack_files(InstanceFolder::open(folder), listed).ok());

  auto refused = refuse_unfinished_pack(InstanceFolder::open(folder));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Al modpack de esta instancia le faltan archivos (2 de 9, entre ellos a/l/q.jar). Elimina la "
            "instancia e instala el modpack de nuevo.");
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path() << " stayed";
  EXPECT_TRUE(fs::exists(outside / ("q." + std::string(kUuid) + ".part")));
}

// While a thread swaps `mods/` with a link to an outside folder holding files under the names of
// the pack's leftovers, sweep after sweep (of the pack's list, of the unfinished mark, of a download) removes
// none of them.
TEST(UnfinishedPack, LeftoverSweepsRacedWithALinkRemoveNothingOutside) {
  constexpr int kFiles = 200;
  constexpr int kSweeps = 400;
  const struct {
    const char* what;
    bool marked;
    bool by_download;
  } ways[] = {
      {"the pack's list", false, false},
      {"the unfinished mark", true, false},
      {"a download's sweep", false, true},
  };
  for (const auto& way : ways) {
    test::TempDir dir;
    const fs::path folder = dir / "instance", outside = dir / "outside";
    std::vector<std::string> listed;
    for (int i = 0; i < kFiles; ++i) {
      const std::string stem = "m-" + std::to_string(i);
      const std::string part = stem + "." + platform::new_uuid_v4() + ".part";
      listed.push_back("mods/" + stem + ".jar");
      test::write_file(folder / "mods" / part, "half");
      test::write_file(outside / part, "not the pack's");  // named as the pack's own leftover
    }
    ASSERT_TRUE(record_pack_files(InstanceFolder::open(folder), listed).ok());
    if (way.marked) test::write_file(folder / "quarn-modpack.unfinished", "");
    fs::create_directory_symlink(outside, folder / "mods-link");

    std::atomic<bool> done{false};
    long swaps = 0;
    std::thread racer([&] {
      const std::string mods = (folder / "mods").string(), link = (folder / "mods-link").string();
      for (; !done; ++swaps) ::renameat2(AT_FDCWD, mods.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    });
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
      if (way.by_download)
        security::remove_abandoned_parts(folder / listed[sweep % kFiles]);
      else
        (void)refuse_unfinished_pack(InstanceFolder::open(folder));
    }
    done = true;
    racer.join();
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), kFiles)
        << way.what << ": outside files left after " << kSweeps << " sweeps and " << swaps << " swaps";
  }
}

// A list nested ever deeper is refused at its second array (5,000,000 arrays deep once took some
// 390 MB), and one number or one string of 64 MiB as soon as it is longer than anything a list
// holds (they took 578 and 334 MiB): nothing is kept beyond the list's own text. A path as long as
// a list may hold, every byte of it written as an escape, is still read.
TEST(UnfinishedPack, HostileListsAreRefusedWithoutBeingBuilt) {
  constexpr std::size_t kBig = (64u << 20) - 16;
  const std::pair<const char*, std::string> lists[] = {
      {"5,000,000 arrays deep", std::string(5'000'000, '[') + std::string(5'000'000, ']')},
      {"a number of 64 MiB", "[" + std::string(kBig, '7') + "]"},
      {"a string of 64 MiB", "[\"" + std::string(kBig, 'a') + "\"]"},
  };
  for (const auto& [what, text] : lists) {
    KilledPack pack;
    test::write_file(pack.folder / "quarn-modpack.files.json", text);
    if (!reset_peak_memory()) GTEST_SKIP() << "this system cannot reset a process's peak memory";
    const long before = status_kib("VmRSS");

    auto refused = refuse_unfinished_pack(InstanceFolder::open(pack.folder));
    ASSERT_FALSE(refused.ok()) << what;
    EXPECT_EQ(refused.error(), kUnreadable) << what;
    EXPECT_LT(status_kib("VmHWM") - before, static_cast<long>(text.size() / 1024) + 64 * 1024)
        << what << ": KiB taken beyond the list's own text at most";
  }

  KilledPack pack;
  std::string longest = "mods/" + std::string(200, 'a') + "/";
  longest.resize(security::kMaxRelativePathBytes, 'b');
  std::string escaped;
  for (const char c : longest) {
    char unit[8];
    std::snprintf(unit, sizeof unit, "\\u%04x", c);
    escaped += c == '/' ? "/" : unit;
  }
  test::write_file(pack.folder / longest, "x");
  test::write_file(pack.folder / "quarn-modpack.files.json", "[\"" + escaped + "\"]");
  EXPECT_TRUE(refuse_unfinished_pack(InstanceFolder::open(pack.folder)).ok());
}

}  // namespace unfinished_pack_test
