// The temporary file of a download: claimed while it lives, gone on every way out but the
// commit, and told apart from the leftovers of a killed process.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "platform/unique_fd.h"
#include "platform/uuid.h"
#include "security/body_sink.h"
#include "support/temp_dir.h"

namespace body_sink_test {

using namespace quarn::security;
namespace fs = std::filesystem;

namespace {

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

void touch(const fs::path& p, const std::string& bytes = "x") {
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

TEST(TempFileBody, CommitMovesTheFileAndAnythingElseRemovesIt) {
  quarn::test::TempDir dir;
  const fs::path dest = dir / "client.jar";
  touch(dest, "previous");
  {
    TempFileBody file(dest);
    ASSERT_FALSE(file.open());
    ASSERT_FALSE(file.write("new bytes"));
    EXPECT_TRUE(fs::exists(file.temp_path()));
    ASSERT_FALSE(file.close());
  }  // never committed
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"client.jar"});

  {
    TempFileBody file(dest);
    ASSERT_FALSE(file.open());
    ASSERT_FALSE(file.write("new bytes"));
    ASSERT_FALSE(file.close());
    ASSERT_FALSE(file.commit());
  }
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"client.jar"});
  std::ifstream in(dest, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new bytes");

  // A folder where the file belongs: the commit fails and the temporary file still goes.
  const fs::path blocked = dir / "blocked";
  fs::create_directories(blocked / "inside");
  {
    TempFileBody file(blocked);
    ASSERT_FALSE(file.open());
    ASSERT_FALSE(file.close());
    auto fault = file.commit();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, BodyFault::Kind::Commit);
  }
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"blocked", "client.jar"}));
}

TEST(RemoveAbandonedParts, RemovesOnlyUnclaimedTemporaryFilesOfThatDestination) {
  quarn::test::TempDir dir;
  const fs::path dest = dir / "client.jar";
  const std::string u1 = quarn::platform::new_uuid_v4(), u2 = quarn::platform::new_uuid_v4();
  touch(dir / ("client." + u1 + ".part"));  // left by a killed download: goes
  touch(dir / ("client." + u2 + ".part"));  // likewise
  const std::set<std::string> kept = {
      "client.jar.part",                                    // not our naming
      "client.part",                                        // no UUID
      "client.0B7E8F4C-2A7C-4A55-9B1E-3F0C1D2E3A4B.part",   // not the canonical form
      "other." + quarn::platform::new_uuid_v4() + ".part",  // another destination
      "client." + quarn::platform::new_uuid_v4() + ".part.x",
  };
  for (const auto& name : kept) touch(dir / name);
  const std::string folder = "client." + quarn::platform::new_uuid_v4() + ".part";
  fs::create_directory(dir / folder);
  const std::string link = "client." + quarn::platform::new_uuid_v4() + ".part";
  fs::create_symlink(dir / "client.part", dir / link);

  TempFileBody live(dest);  // a download in progress in this very process
  ASSERT_FALSE(live.open());
  ASSERT_FALSE(live.write("in progress"));

  remove_abandoned_parts(dest);

  std::set<std::string> expected = kept;
  expected.insert({folder, link, live.temp_path().filename().string()});
  EXPECT_EQ(names_in(dir.path()), expected);
  EXPECT_FALSE(live.close());
  EXPECT_FALSE(live.commit());
  EXPECT_TRUE(fs::exists(dest));

  remove_abandoned_parts(dir / "missing-folder" / "x.jar");  // nothing to look at, nothing thrown
}

// The folder form: one walk takes the leftovers of every listed destination, by the same rule.
TEST(RemoveAbandonedParts, InAFolderRemovesTheLeftoversOfEveryListedDestination) {
  quarn::test::TempDir dir;
  const auto part = [](std::string_view stem) {
    return std::string(stem) + "." + quarn::platform::new_uuid_v4() + ".part";
  };
  std::set<std::string> gone, kept;
  for (const char* dest : {"a.jar", "b.jar", ".cache", "x.y.toml"}) {
    ASSERT_EQ(partial_download_path(dir / dest, "u").filename(),
              std::string(download_stem(dest)) + ".u.part");
    gone.insert(part(download_stem(dest)));
  }
  kept.insert({part("c"), part("x"), part(".cache.json"), "a.jar.part"});
  for (const auto& name : gone) touch(dir / name);
  for (const auto& name : kept) touch(dir / name);
  const std::string folder = part("a");
  fs::create_directory(dir / folder);
  TempFileBody live(dir / "b.jar");
  ASSERT_FALSE(live.open());

  const std::set<std::string> listed = {"a", "b", ".cache", "x.y"};
  const quarn::platform::UniqueFd folder_fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  remove_abandoned_parts_in(
      folder_fd.get(), [&](std::string_view stem) { return listed.contains(std::string(stem)); },
      [](std::string_view) { return false; });

  kept.insert({folder, live.temp_path().filename().string()});
  EXPECT_EQ(names_in(dir.path()), kept);
}

// A file the caller lists stays, though its name reads as the leftover of another listed file:
// "look.<uuid>.part" beside "look.zip", a name of 255 bytes beside one whose temporary name is cut
// to the same stem. The true leftovers beside them go, in the folder form and below a folder.
TEST(RemoveAbandonedParts, AListedFileIsNeverALeftover) {
  const std::string cut_stem(213, 'l');
  const std::vector<std::string> listed = {"look.zip", "look." + quarn::platform::new_uuid_v4() + ".part",
                                           std::string(251, 'l') + ".zip",
                                           cut_stem + "." + quarn::platform::new_uuid_v4() + ".part"};
  const std::set<std::string> leftovers = {"look." + quarn::platform::new_uuid_v4() + ".part",
                                           cut_stem + "." + quarn::platform::new_uuid_v4() + ".part"};
  const auto is_listed = [&](std::string_view name) {
    return std::find(listed.begin(), listed.end(), name) != listed.end();
  };
  const struct {
    const char* what;
    void (*sweep)(const fs::path& top, const std::function<bool(std::string_view)>& is_listed_name);
  } sweeps[] = {
      {"the folder form",
       [](const fs::path& top, const std::function<bool(std::string_view)>& is_listed_name) {
         const quarn::platform::UniqueFd packs(
             ::open((top / "resourcepacks").c_str(), O_RDONLY | O_DIRECTORY));
         remove_abandoned_parts_in(
             packs.get(),
             [](std::string_view stem) { return stem == "look" || stem == std::string(213, 'l'); },
             is_listed_name);
       }},
      {"below a folder",
       [](const fs::path& top, const std::function<bool(std::string_view)>& is_listed_name) {
         const quarn::platform::UniqueFd folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY));
         remove_abandoned_parts_below(folder.get(), [&](std::string_view path) {
           return path.starts_with("resourcepacks/") && is_listed_name(path.substr(14));
         });
       }},
  };
  for (const auto& sweep : sweeps) {
    SCOPED_TRACE(sweep.what);
    quarn::test::TempDir dir;
    fs::create_directory(dir / "resourcepacks");
    for (const auto& name : listed) touch(dir / "resourcepacks" / name);
    for (const auto& name : leftovers) touch(dir / "resourcepacks" / name);
    sweep.sweep(dir.path(), is_listed);
    EXPECT_EQ(names_in(dir / "resourcepacks"), std::set<std::string>(listed.begin(), listed.end()));
  }
}

// A folder that is a link, or that became one after it was opened, leads no sweep to where the
// link points: the leftovers there stay, and those of the folder that was opened go.
TEST(RemoveAbandonedParts, AFolderThatIsOrBecomesALinkLeadsNoSweepOutside) {
  quarn::test::TempDir dir;
  const fs::path outside = dir / "outside", instance = dir / "instance";
  const std::string left = "m." + quarn::platform::new_uuid_v4() + ".part";
  fs::create_directories(outside);
  const auto link_mods_to_outside = [&] {
    fs::rename(instance / "mods", instance / "mods-before");
    fs::create_directory_symlink(outside, instance / "mods");
  };

  const struct {
    const char* what;
    void (*sweep)(const fs::path& instance, const std::function<void()>& link_mods_to_outside);
    std::size_t left_in_the_true_folder;
  } cases[] = {
      {"a download's sweep of a folder that is a link",
       [](const fs::path& at, const std::function<void()>& link) {
         link();
         remove_abandoned_parts(at / "mods" / "m.jar");
       },
       1},
      {"the folder form, the folder a link once opened",
       [](const fs::path& at, const std::function<void()>& link) {
         const quarn::platform::UniqueFd mods(::open((at / "mods").c_str(), O_RDONLY | O_DIRECTORY));
         link();
         remove_abandoned_parts_in(
             mods.get(), [](std::string_view stem) { return stem == "m"; },
             [](std::string_view) { return false; });
       },
       0},
      {"the sweep below a folder, a folder in it a link",
       [](const fs::path& at, const std::function<void()>& link) {
         link();
         const quarn::platform::UniqueFd folder(::open(at.c_str(), O_RDONLY | O_DIRECTORY));
         remove_abandoned_parts_below(folder.get(), [](std::string_view) { return false; });
       },
       0},
  };
  for (const auto& c : cases) {
    fs::remove_all(instance);
    fs::create_directories(instance / "mods");
    touch(instance / "mods" / left, "ours");
    touch(outside / left, "not the launcher's");
    c.sweep(instance, link_mods_to_outside);
    EXPECT_TRUE(fs::exists(outside / left)) << c.what;
    EXPECT_EQ(names_in(instance / "mods-before").size(), c.left_in_the_true_folder) << c.what;
  }
}

// The stem the temporary names start with is the path type's stem of the destination's name.
TEST(RemoveAbandonedParts, DownloadStemIsThePathsStem) {
  for (const char* name : {"mod.jar", "mod", ".cache", ".cache.json", "a.b.c", "a..b", "a.", ".", "..", ""})
    EXPECT_EQ(download_stem(name), fs::path(name).stem().native()) << name;
}

// A destination whose name the disk just holds downloads through a temporary name the disk holds
// too: its stem is cut to fit (where a character begins), and the sweep looks for the leftovers of
// a killed download by the stem cut the same way.
TEST(TempFileBody, TheLongestNameDownloadsAndItsLeftoversAreSwept) {
  quarn::test::TempDir dir;
  std::string euros = "a";  // 253 bytes: a cut at 213 would end inside a character
  for (int i = 0; i < 84; ++i) euros += "\xe2\x82\xac";
  // The last name reads as a leftover of its own download: the destination itself stays.
  const std::string like_its_leftover =
      std::string(213, 'n') + "." + quarn::platform::new_uuid_v4() + ".part";
  for (const std::string& name :
       {std::string(255, 'n'), std::string(251, 'n') + ".jar", euros, like_its_leftover}) {
    SCOPED_TRACE(name.size());
    const fs::path dest = dir / name;
    const fs::path left = partial_download_path(dest, quarn::platform::new_uuid_v4());
    EXPECT_LE(left.filename().native().size(), 255u);
    EXPECT_TRUE(quarn::is_valid_utf8(download_stem(name)));
    {
      TempFileBody file(dest);
      ASSERT_FALSE(file.open());
      ASSERT_FALSE(file.write("bytes"));
      ASSERT_FALSE(file.close());
      ASSERT_FALSE(file.commit());
    }
    std::ifstream in(dest, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "bytes");

    touch(left);
    remove_abandoned_parts(dest);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{name});
    fs::remove(dest);
  }
}

}  // namespace body_sink_test
