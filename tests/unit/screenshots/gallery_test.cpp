// The gallery listing on a data directory of its own, with generated pictures.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app_handles.h"
#include "base/utf8.h"
#include "pictures.h"
#include "screenshots/gallery.h"
#include "screenshots/names.h"
#include "support/event_recorder.h"
#include "support/fifo.h"
#include "support/temp_dir.h"

namespace gallery_test {

using namespace quarn;
using namespace quarn::screenshots;
namespace fs = std::filesystem;

namespace {

constexpr const char* kIdA = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kIdB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

class Gallery : public ::testing::Test {
 protected:
  fs::path root() const { return data.path() / "instances"; }
  fs::path shots(const std::string& id) const { return root() / id / "screenshots"; }

  void add_instance(const std::string& id, const std::string& record) {
    test::write_file(root() / id / "instance.json", record);
    fs::create_directories(shots(id));
  }
  fs::path add_picture(const std::string& id, const std::string& name, const std::string& bytes,
                       std::int64_t mtime = 1'700'000'000) {
    const fs::path path = shots(id) / name;
    test::write_file(path, bytes);
    test::set_mtime(path, mtime);
    return path;
  }
  std::vector<ScreenshotEntry> scan(unsigned workers = 4) const {
    auto entries = scan_screenshots(root(), workers);
    EXPECT_TRUE(entries.ok()) << entries.error();
    return entries ? std::move(*entries) : std::vector<ScreenshotEntry>{};
  }

  static std::vector<std::string> names(const std::vector<ScreenshotEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.file_name);
    return out;
  }

  test::TempDir data;
  const std::string small_png = test::gradient_picture("png", 32, 18);
};

TEST_F(Gallery, AnEntryDescribesThePictureAndItsInstance) {
  add_instance(kIdA, R"({"id":"x","name":"Supervivencia ñ"})");
  const fs::path path =
      add_picture(kIdA, "2024-05-01_12.00.00.png", test::gradient_picture("png", 1920, 1080));
  test::set_mtime(path, 1'714'564'800, 987'654'321);

  const auto entries = scan();
  ASSERT_EQ(entries.size(), 1u);
  const ScreenshotEntry& e = entries[0];
  EXPECT_EQ(e.id, std::string(kIdA) + "::2024-05-01_12.00.00.png");
  EXPECT_EQ(e.instance_id, kIdA);
  EXPECT_EQ(e.instance_name, "Supervivencia ñ");
  EXPECT_EQ(e.file_name, "2024-05-01_12.00.00.png");
  EXPECT_EQ(e.modified_at, 1'714'564'800'987);  // milliseconds, the rest cut off
  EXPECT_EQ(e.size_bytes, fs::file_size(path));
  EXPECT_EQ(e.width, 1920u);
  EXPECT_EQ(e.height, 1080u);
  const test::JpegInfo jpeg = test::inspect_thumbnail(e.thumb_data_url);
  ASSERT_TRUE(jpeg.valid);
  EXPECT_EQ(jpeg.width, 640);
  EXPECT_EQ(jpeg.height, 360);

  // The page's record: members in their order.
  const auto value = to_value(e);
  std::vector<std::string> keys;
  for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "instanceId", "instanceName", "fileName", "modifiedAt",
                                            "sizeBytes", "width", "height", "thumbDataUrl"}));
}

TEST_F(Gallery, TheNameRuleDecidesWhichFilesArePictures) {
  add_instance(kIdA, R"({"name":"A"})");
  const std::string jpeg = test::gradient_picture("jpeg", 40, 30);
  const std::string webp = test::gradient_picture("webp", 40, 30);
  for (const char* name : {"a.PNG", ".png", "d.gif", "e.png.txt", "con.png", "trailing.png ", "x:y.png"})
    add_picture(kIdA, name, small_png);
  add_picture(kIdA, "b.Jpeg", jpeg);
  add_picture(kIdA, "c.webp", webp);
  // Decoded by content: a PNG named .jpg is still a picture.
  add_picture(kIdA, "png-inside.jpg", small_png);
  add_picture(kIdA, "COM1.jpg", jpeg);
  // Not pictures at all, or not files.
  add_picture(kIdA, "text.png", "solo texto");
  add_picture(kIdA, "empty.png", "");
  test::write_file(shots(kIdA) / "sub" / "inner.png", small_png);
  fs::create_directories(shots(kIdA) / "folder.png");

  auto listed = names(scan());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{".png", "a.PNG", "b.Jpeg", "c.webp", "png-inside.jpg"}));
}

// The page names a picture back by its name: a name that is not UTF-8, which made text could read
// as another file's name or as none, is left out with one line of text on standard error.
TEST_F(Gallery, ANameThatIsNotUtf8IsLeftOutWithOneLineEach) {
  add_instance(kIdA, R"({"name":"A"})");
  for (const char* name : {"a\xFF.png", "a\xEF\xBF\xBD.png", "\xC3.png"}) add_picture(kIdA, name, small_png);
  add_picture(kIdA, "b\xFF.gif", small_png);  // no picture by its name: passed over without a word

  testing::internal::CaptureStderr();
  const auto listed = names(scan());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(listed, std::vector<std::string>{"a\xEF\xBF\xBD.png"});
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_TRUE(is_valid_utf8(err)) << err;
  EXPECT_NE(err.find(utf8_lossy((shots(kIdA) / "a\xFF.png").native()) +
                     " omitida: su nombre no es texto UTF-8 válido"),
            std::string::npos)
      << err;
}

TEST_F(Gallery, TheSizeCapIsInclusiveAndTakenFromTheFileItself) {
  add_instance(kIdA, R"({"name":"A"})");
  add_picture(kIdA, "exact.png", test::png_of_size(small_png, kScreenshotSizeCap));
  add_picture(kIdA, "over.png", test::png_of_size(small_png, kScreenshotSizeCap + 1));
  // A link is no picture of the instance's, whether it leads to a large file or a fine one.
  const fs::path big = data.path() / "elsewhere" / "big.png";
  test::write_file(big, test::png_of_size(small_png, kScreenshotSizeCap + 1));
  fs::create_symlink(big, shots(kIdA) / "link-to-big.png");
  const fs::path fine = data.path() / "elsewhere" / "fine.png";
  test::write_file(fine, small_png);
  fs::create_symlink(fine, shots(kIdA) / "link-to-fine.png");
  fs::create_symlink(data.path() / "nowhere.png", shots(kIdA) / "dangling.png");
  // Something that is no regular file is never opened for reading (a FIFO would block).
  test::make_fifo(shots(kIdA) / "fifo.png");

  const auto entries = test::without_waiting_on(shots(kIdA) / "fifo.png", [&] { return scan(); });
  auto listed = names(entries);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"exact.png"}));
  for (const auto& e : entries) {
    if (e.file_name == "exact.png") {
      EXPECT_EQ(e.size_bytes, kScreenshotSizeCap);
    }
  }
}

TEST_F(Gallery, LinkedFoldersAreNotWalked) {
  // Pictures outside the data directory, reached through a linked screenshots folder and through a
  // linked instance folder: neither is the instance's.
  test::TempDir outside;
  test::write_file(outside.path() / "pictures" / "elsewhere.png", small_png);
  test::write_file(outside.path() / "instance" / "instance.json", R"({"name":"Fuera"})");
  test::write_file(outside.path() / "instance" / "screenshots" / "elsewhere.png", small_png);
  add_instance(kIdA, R"({"name":"A"})");
  add_picture(kIdA, "own.png", small_png);
  fs::create_directories(root() / kIdB);
  test::write_file(root() / kIdB / "instance.json", R"({"name":"B"})");
  fs::create_directory_symlink(outside.path() / "pictures", shots(kIdB));
  const std::string linked = "5f2b8e3a-0000-4000-8000-000000000001";
  fs::create_directory_symlink(outside.path() / "instance", root() / linked);

  EXPECT_EQ(names(scan()), std::vector<std::string>{"own.png"});
}

TEST_F(Gallery, PicturesDecodedWholeTakeTheirTurns) {
  // Interlaced PNGs are decoded whole: 1,000,000 bytes each. The listing's decoding has room for
  // one and a half of them, so its eight workers decode them one at a time, and each still gets its
  // thumbnail.
  add_instance(kIdA, R"({"name":"A"})");
  const std::string whole = test::interlaced_picture("png", 1000, 1000, 1);
  for (int n = 0; n < 8; ++n) add_picture(kIdA, "whole-" + std::to_string(n) + ".png", whole);
  add_picture(kIdA, "small.png", small_png);

  ListingBudgets budgets{MemoryBudget(4 * whole.size()), MemoryBudget(1'500'000)};
  const auto entries = scan_screenshots(root(), 8, budgets);
  ASSERT_TRUE(entries.ok()) << entries.error();
  EXPECT_EQ(entries->size(), 9u);
  EXPECT_GE(budgets.decoding.peak(), 1'000'000u);
  EXPECT_LT(budgets.decoding.peak(), 1'500'000u);
  EXPECT_GE(budgets.files.peak(), whole.size());
  EXPECT_LE(budgets.files.peak(), 4 * whole.size());
}

TEST_F(Gallery, OnlyCanonicalInstanceFoldersCount) {
  const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  for (const std::string& folder : {upper, "{" + std::string(kIdB) + "}",
                                    std::string("0f8fad5bd9cb469fa16570867728950e"), std::string("mundo")}) {
    add_instance(folder, R"({"name":"no"})");
    add_picture(folder, "x.png", small_png);
  }
  // A plain file named like an instance, and an instance without a screenshots folder.
  test::write_file(root() / "5f2b8e3a-0000-4000-8000-000000000001", "file");
  test::write_file(root() / "5f2b8e3a-0000-4000-8000-000000000002" / "instance.json", R"({"name":"sin"})");
  add_instance(kIdA, R"({"name":"sí"})");
  add_picture(kIdA, "x.png", small_png);

  const auto entries = scan();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].instance_id, kIdA);
  EXPECT_EQ(entries[0].instance_name, "sí");
}

TEST_F(Gallery, TheInstanceNameComesFromTheRecordOrIsTheFallback) {
  const struct {
    const char* id;
    const char* record;  // nullptr: no instance.json
    const char* name;
  } cases[] = {
      {"00000000-0000-0000-0000-000000000001", R"({"name":"Creativo","version":"1.20.1"})", "Creativo"},
      {"00000000-0000-0000-0000-000000000002", R"({"version":"1.20.1"})", "Instancia"},
      {"00000000-0000-0000-0000-000000000003", R"({"name":42})", "Instancia"},
      {"00000000-0000-0000-0000-000000000004", R"({"name":""})", ""},
      {"00000000-0000-0000-0000-000000000005", R"(["name"])", "Instancia"},
      {"00000000-0000-0000-0000-000000000006", "{not json", "Instancia"},
      {"00000000-0000-0000-0000-000000000007", "{\"name\":\"\xFF\"}", "Instancia"},
      {"00000000-0000-0000-0000-000000000008", nullptr, "Instancia"},
  };
  for (const auto& c : cases) {
    fs::create_directories(shots(c.id));
    if (c.record) test::write_file(root() / c.id / "instance.json", c.record);
    add_picture(c.id, "x.png", small_png);
  }
  const auto entries = scan();
  ASSERT_EQ(entries.size(), std::size(cases));
  for (const auto& c : cases) {
    auto found =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.instance_id == c.id; });
    ASSERT_NE(found, entries.end()) << c.id;
    EXPECT_EQ(found->instance_name, c.name) << c.id;
  }
}

TEST_F(Gallery, NewestFirstAcrossInstancesWithTiesInScanOrder) {
  add_instance(kIdA, R"({"name":"A"})");
  add_instance(kIdB, R"({"name":"B"})");
  add_picture(kIdA, "old.png", small_png, 1'000);
  add_picture(kIdB, "newest.png", small_png, 3'000);
  add_picture(kIdA, "middle.png", small_png, 2'000);
  add_picture(kIdB, "before-1970.png", small_png, -86'400);
  for (const char* tie : {"tie-1.png", "tie-2.png", "tie-3.png"}) add_picture(kIdA, tie, small_png, 1'500);
  add_picture(kIdB, "tie-4.png", small_png, 1'500);

  // The ties keep the order of the walk: instances as the root lists them, pictures as their
  // folder lists them.
  std::vector<std::string> ties;
  for (const auto& folder : fs::directory_iterator(root()))
    for (const auto& file : fs::directory_iterator(folder.path() / "screenshots"))
      if (file.path().filename().string().starts_with("tie-"))
        ties.push_back(file.path().filename().string());

  for (unsigned workers : {1u, 3u, 8u}) {
    const auto entries = scan(workers);
    std::vector<std::string> expected = {"newest.png", "middle.png"};
    expected.insert(expected.end(), ties.begin(), ties.end());
    expected.insert(expected.end(), {"old.png", "before-1970.png"});
    EXPECT_EQ(names(entries), expected) << workers << " workers";
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().modified_at, 0);
  }
}

TEST_F(Gallery, NothingToShowIsAnEmptyListAndNothingIsCreated) {
  EXPECT_TRUE(scan().empty());
  EXPECT_FALSE(fs::exists(root()));

  test::EventRecorder app(data.path());
  auto list = list_screenshots(app);
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(list->dump(), "[]");
  EXPECT_FALSE(fs::exists(root()));

  // The instances folder as a file is nothing to list either.
  test::write_file(root(), "not a folder");
  EXPECT_TRUE(scan().empty());

  test::NoDataDir nowhere;
  auto unresolved = list_screenshots(nowhere);
  ASSERT_FALSE(unresolved.ok());
  EXPECT_EQ(unresolved.error().rfind("No se pudo obtener app_data_dir: ", 0), 0u) << unresolved.error();
}

}  // namespace

}  // namespace gallery_test
