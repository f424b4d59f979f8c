// The staging folder and the two-phase finish, on real folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "content/staging.h"
#include "support/temp_dir.h"

namespace staging_test {

using namespace quarn;
using namespace quarn::content;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file is there.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Makes the missing parent folders and replaces earlier contents. The stream is a temporary,
// closed at the end of its statement, so the bytes are written out before a caller sets times or
// reads the file.
void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Stages a file holding `bytes`.
Result<void> stage_bytes(ContentStaging& staging, std::string_view relative_path, const std::string& bytes) {
  // The callback receives the path chosen by the staging and fills it. It holds `bytes` by
  // reference, so it must run before this function returns.
  return staging.stage(relative_path, [&](const fs::path& file) -> Result<void> {
    put(file, bytes);
    return {};
  });
}

// The staging folder of an installation that was killed goes with the next one; the folders of
// running installations, folders made a moment ago and anything else in `downloads` stay.
TEST(Staging, AbandonedFoldersGoWithTheNextInstallation) {
  test::TempDir data;
  const fs::path downloads = data / "downloads";
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const fs::path abandoned = downloads / "0b7c5a8e-3f1d-4c2a-9e6b-1d2f3a4b5c6d";
  // Named in the same form as the abandoned folder and differing only in age, while `other` below
  // is as old as the abandoned one but has another form of name. Each of them thus tests one
  // condition of the cleanup alone.
  const fs::path fresh = downloads / "1b7c5a8e-3f1d-4c2a-9e6b-1d2f3a4b5c6d";
  const fs::path other = downloads / "keep-me";
  put(abandoned / "0-x.bin", "left");
  put(fresh / "0-y.bin", "new");
  put(other / "file", "mine");
  // The times are set after the files are put, because creating an entry in a folder renews the
  // folder's own write time.
  fs::last_write_time(abandoned, hour_ago);
  fs::last_write_time(other, hour_ago);

  auto running = ContentStaging::create(data.path());
  ASSERT_TRUE(running.ok()) << running.error();
  ASSERT_TRUE(stage_bytes(*running, "mods/a.jar", "aaaa").ok());
  // Made to look an hour old, again after its file was staged, so that age no longer protects this
  // folder: only its installation still running can keep it through the next create.
  fs::last_write_time(running->folder(), hour_ago);
  EXPECT_FALSE(fs::exists(abandoned));

  // Put back so that the second create has something to remove; its disappearance shows that the
  // cleanup did run while the running folder beside it was spared.
  put(abandoned / "0-x.bin", "left again");
  fs::last_write_time(abandoned, hour_ago);
  auto next = ContentStaging::create(data.path());
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(running->files().at("mods/a.jar")));
  EXPECT_TRUE(fs::exists(fresh / "0-y.bin"));
  EXPECT_EQ(slurp(other / "file"), "mine");
}

TEST(Staging, NamesLimitsAndRemoval) {
  test::TempDir data;
  fs::path folder;
  {
    // The limits are 10 bytes in total and 3 files. The two files staged below take 8 bytes, so
    // the third is within the count and fails on bytes alone.
    auto staging = ContentStaging::create(data.path(), {10, 3});
    ASSERT_TRUE(staging.ok()) << staging.error();
    folder = staging->folder();
    EXPECT_EQ(folder.parent_path(), data / "downloads");
    // 36 characters is the length of a UUID in text: 32 hexadecimal digits and 4 hyphens, the form
    // of the folder names in the test above.
    EXPECT_EQ(folder.filename().string().size(), 36u);

    ASSERT_TRUE(stage_bytes(*staging, "mods/a.jar", "aaaa").ok());
    ASSERT_TRUE(stage_bytes(*staging, "resourcepacks/p.zip", "bbbb").ok());
    // The name on disk starts with a running number and ends in .bin whatever the target is, so
    // the map returned by files() is what links a relative path to its staged file.
    EXPECT_EQ(staging->files().at("mods/a.jar").filename().string().substr(0, 2), "0-");
    EXPECT_EQ(staging->files().at("resourcepacks/p.zip").filename().string().substr(0, 2), "1-");
    EXPECT_EQ(staging->files().at("mods/a.jar").extension(), ".bin");
    EXPECT_EQ(slurp(staging->files().at("mods/a.jar")), "aaaa");

    // Over the byte limit (8 + 3 > 10).
    EXPECT_EQ(stage_bytes(*staging, "mods/c.jar", "ccc").error(),
              "El paquete supera el límite de instalación (1 GB / 5000 archivos).");
    EXPECT_EQ(stage_bytes(*staging, "../x.jar", "x").error(), "Segmento de ruta no permitido: ../x.jar");
    // A name the disk cannot hold is refused before anything is written for it.
    const std::string too_long = "mods/" + std::string(252, 'n') + ".jar";
    // The last part of the path is 252 + 4 = 256 bytes, one more than the 255 a name may have. The
    // flag shows that the callback was not even called.
    bool filled = false;
    auto refused = staging->stage(too_long, [&](const fs::path&) -> Result<void> {
      filled = true;
      return {};
    });
    EXPECT_EQ(refused.error(),
              "El archivo «" + too_long + "» tiene un nombre demasiado largo para el disco.");
    EXPECT_FALSE(filled);
  }
  // Leaving the block destroyed the staging, and its folder went with it although it still held
  // two files.
  EXPECT_FALSE(fs::exists(folder));

  // Here 1000 bytes are far out of reach, so the third file fails on the count of 2; both limits
  // give the same sentence.
  auto counted = ContentStaging::create(data.path(), {1000, 2});
  ASSERT_TRUE(counted.ok());
  ASSERT_TRUE(stage_bytes(*counted, "mods/a.jar", "a").ok());
  ASSERT_TRUE(stage_bytes(*counted, "mods/b.jar", "b").ok());
  EXPECT_EQ(stage_bytes(*counted, "mods/c.jar", "c").error(),
            "El paquete supera el límite de instalación (1 GB / 5000 archivos).");
}

// Two projects whose files share a name would leave one of them out of the instance.
TEST(Staging, OnePathClaimedTwice) {
  test::TempDir data;
  auto staging = ContentStaging::create(data.path());
  ASSERT_TRUE(staging.ok());
  ASSERT_TRUE(stage_bytes(*staging, "mods/lib.jar", "first").ok());
  EXPECT_TRUE(stage_bytes(*staging, "mods/lib.jar", "first").ok());  // the very same file: one copy
  EXPECT_EQ(staging->files().size(), 1u);
  // The refused claim leaves the first file's bytes as they were, which the next line checks.
  EXPECT_EQ(stage_bytes(*staging, "mods/lib.jar", "second").error(), "Conflicto de destino en mods/lib.jar");
  EXPECT_EQ(slurp(staging->files().at("mods/lib.jar")), "first");
}

TEST(Staging, StagingFolderThatCannotBeMade) {
  test::TempDir data;
  // A plain file in place of the folder makes the creation fail whatever rights the test runs
  // with, which a permission bit would not do for root.
  put(data / "downloads", "a file where the folder belongs");
  auto staging = ContentStaging::create(data.path());
  ASSERT_FALSE(staging.ok());
  // rfind from position 0 is a test of the prefix; the reason that follows it is left open.
  EXPECT_EQ(staging.error().rfind("No se pudo crear carpeta temporal: ", 0), 0u) << staging.error();
}

// Gives each test its own data folder and the path of an instance inside it. The instance is not
// created here, so tests that need files in it put them first. `data` must stay declared before
// `instance`, whose initialiser uses it.
class Finish : public ::testing::Test {
 protected:
  // Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
  // that returns one. The staging is moved out, so its folder lives as long as the caller's
  // object.
  ContentStaging stage(const std::vector<std::pair<std::string, std::string>>& files) {
    auto s = ContentStaging::create(data.path());
    EXPECT_TRUE(s.ok());
    for (const auto& [path, bytes] : files) EXPECT_TRUE(stage_bytes(*s, path, bytes).ok()) << path;
    return std::move(s).value();
  }
  test::TempDir data;
  fs::path instance = data / "instances" / "i";
};

// The result counts only files that were moved: a.jar is already there with equal bytes, so three
// staged files give 2.
TEST_F(Finish, EqualFilesStayAndNewOnesMove) {
  put(instance / "mods/a.jar", "same");
  auto staging = stage({{"mods/a.jar", "same"}, {"mods/b.jar", "new"}, {"shaderpacks/s.zip", "shader"}});
  auto moved = finish_staged_content(staging, instance);
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(*moved, 2u);
  EXPECT_EQ(slurp(instance / "mods/b.jar"), "new");
  EXPECT_EQ(slurp(instance / "shaderpacks/s.zip"), "shader");  // the missing folder was made

  auto again = stage({{"mods/a.jar", "same"}, {"mods/b.jar", "new"}});
  ASSERT_TRUE(finish_staged_content(again, instance).ok());
  // Finishing the same staging again is harmless: both targets now hold equal bytes, so nothing
  // moves and the count is 0.
  EXPECT_EQ(*finish_staged_content(again, instance), 0u);
}

TEST_F(Finish, ConflictsMoveNothing) {
  put(instance / "mods/a.jar", "theirs");
  // A folder stands where a file should go, which is told as a clash of targets and not as a
  // different file.
  fs::create_directories(instance / "mods/x.jar");
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"mods/0.jar", "new"}, {"mods/a.jar", "ours"}},
       "Ya existe un archivo distinto en mods/a.jar. Usa una instancia nueva o limpia ese archivo."},
      {{{"mods/0.jar", "new"}, {"mods/x.jar", "ours"}}, "Conflicto de destino en mods/x.jar"},
      // A different size is told without reading; the same size needs the bytes.
      {{{"mods/0.jar", "new"}, {"mods/a.jar", "THEIRS"}},
       "Ya existe un archivo distinto en mods/a.jar. Usa una instancia nueva o limpia ese archivo."},
  };
  // 0.jar has a free target and comes first in each case, so its absence afterwards shows that all
  // targets are checked before the first move. "ours" has 4 bytes against the 6 of "theirs";
  // "THEIRS" has 6 as well and differs only in content.
  for (const auto& c : cases) {
    auto staging = stage(c.files);
    auto r = finish_staged_content(staging, instance);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_FALSE(fs::exists(instance / "mods/0.jar"));
    EXPECT_EQ(slurp(instance / "mods/a.jar"), "theirs");
  }
}

TEST_F(Finish, FailedMoveTakesBackThisRunsFiles) {
  put(instance / "mods/c.jar", "c");  // present and equal: never touched
  auto staging = stage({{"mods/a.jar", "a"},
                        {"mods/b.jar", "b"},
                        {"mods/c.jar", "c"},
                        {"mods/d.jar", "d"},
                        {"mods/e.jar", "e"},
                        {"mods/f.jar", "f"}});
  int calls = 0;
  // Call 1 moves a.jar and call 2 b.jar; c.jar is equal and needs no call, so call 3, the failing
  // one, is for d.jar.
  RenameFile third_fails = [&](const fs::path& from, const fs::path& to) {
    if (++calls == 3) return std::make_error_code(std::errc::io_error);
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  auto r = finish_staged_content(staging, instance, third_fails);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Error moviendo archivo instalado: error de lectura o escritura del disco");
  // Still 3: the files after the failure were not tried, and taking back a.jar and b.jar did not
  // go through this function.
  EXPECT_EQ(calls, 3);
  for (const char* gone : {"a.jar", "b.jar", "d.jar", "e.jar", "f.jar"})
    EXPECT_FALSE(fs::exists(instance / "mods" / gone));
  EXPECT_EQ(slurp(instance / "mods/c.jar"), "c");

  // A fault thrown mid-way takes them back too.
  auto again = stage({{"mods/a.jar", "a"}, {"mods/b.jar", "b"}});
  calls = 0;
  // a.jar has really been moved when the second call throws, so there is something to take back
  // before the exception reaches the caller.
  RenameFile throws = [&](const fs::path& from, const fs::path& to) -> std::error_code {
    if (++calls == 2) throw std::runtime_error("boom");
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  EXPECT_THROW((void)finish_staged_content(again, instance, throws), std::runtime_error);
  EXPECT_FALSE(fs::exists(instance / "mods/a.jar"));
}

// Where the caller lets a different file be replaced, the old one is back whenever the finish
// fails, whether a move fails or throws; once it succeeds, nothing but the new files is left.
TEST_F(Finish, ReplacedFilesComeBackWhenTheFinishFails) {
  // Sorted because a directory iterator gives no fixed order. Listing the whole folder also
  // reveals any temporary file left behind.
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(instance / "mods"))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  put(instance / "mods/a.jar", "theirs");
  put(instance / "mods/c.jar", "c");
  const std::vector<std::pair<std::string, std::string>> files = {
      {"mods/a.jar", "ours"}, {"mods/b.jar", "b"}, {"mods/c.jar", "c"}};
  int calls = 0;
  RenameFile second_fails = [&](const fs::path& from, const fs::path& to) {
    if (++calls == 2) return std::make_error_code(std::errc::io_error);
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  RenameFile second_throws = [&](const fs::path& from, const fs::path& to) -> std::error_code {
    if (++calls == 2) throw std::runtime_error("boom");
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  // Both ways of failing must leave the same state. Each round needs a new staging and a counter
  // set back to 0, since the two functions share `calls` by reference.
  for (const RenameFile& failing : {second_fails, second_throws}) {
    auto staging = stage(files);
    calls = 0;
    // Only the throwing function leaves through the catch; the other must return a failed result.
    // The count checked below proves that the fault was reached in either case.
    try {
      EXPECT_FALSE(finish_staged_content(staging, instance, failing, ExistingTarget::Replace).ok());
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(slurp(instance / "mods/a.jar"), "theirs");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.jar", "c.jar"}));
  }

  auto staging = stage(files);
  // An empty RenameFile means the ordinary move. Of the three files a.jar is replaced, b.jar is
  // new and c.jar is equal, hence 2.
  auto moved = finish_staged_content(staging, instance, {}, ExistingTarget::Replace);
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(*moved, 2u);
  EXPECT_EQ(slurp(instance / "mods/a.jar"), "ours");
  EXPECT_EQ(names(), (std::vector<std::string>{"a.jar", "b.jar", "c.jar"}));
}

// The temporary names a finish makes beside a file from its name (the replaced file kept aside, the
// copy across file systems) fit on the disk also for the longest name the disk holds.
TEST_F(Finish, TheLongestNameIsReplacedAndCopiedAcrossFileSystems) {
  // 251 + 4 = 255 bytes here and 255 below, so a temporary name made by adding even one character
  // to either would be refused by the disk.
  const std::string replaced = "mods/" + std::string(251, 'r') + ".jar";
  const std::string copied = "mods/" + std::string(255, 'c');
  put(instance / replaced, "theirs");
  auto staging = stage({{replaced, "ours"}, {copied, "copied"}});
  // Refuses every rename onto the copied file's final name, as between two file systems, so that
  // file can only arrive by the copy; the other moves are real.
  RenameFile across = [&](const fs::path& from, const fs::path& to) {
    if (to.filename() == std::string(255, 'c')) return std::make_error_code(std::errc::cross_device_link);
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  auto moved = finish_staged_content(staging, instance, across, ExistingTarget::Replace);
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(*moved, 2u);
  EXPECT_EQ(slurp(instance / replaced), "ours");
  EXPECT_EQ(slurp(instance / copied), "copied");
  EXPECT_EQ(std::distance(fs::directory_iterator(instance / "mods"), fs::directory_iterator()), 2);
}

TEST_F(Finish, AcrossFileSystemsTheCopyLandsWhole) {
  auto staging = stage({{"mods/a.jar", std::string(200000, 'z')}});
  // Fails on every call, so the content can reach the instance only if the finish copies it and
  // puts the copy in place without this function.
  RenameFile cross_device = [](const fs::path&, const fs::path&) {
    return std::make_error_code(std::errc::cross_device_link);
  };
  auto r = finish_staged_content(staging, instance, cross_device);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, 1u);
  EXPECT_EQ(slurp(instance / "mods/a.jar"), std::string(200000, 'z'));
  // Nothing but the file itself is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(instance / "mods"), fs::directory_iterator()), 1);
}

}  // namespace

}  // namespace staging_test
