/*
 * Runs loading, saving and scanning of instances against real files in a temporary environment.
 * The loading and scanning tests plant `instance.json` directly instead of through
 * `save_instance`, so a fault in saving cannot hide one in reading. Loading takes a folder and
 * reports what is wrong with it, whereas scanning walks the instances root, passes over entries
 * that do not qualify and sorts the rest by creation time. Messages are compared whole where their
 * text is fixed, and by prefix where a further reason follows.
 */
#include <gtest/gtest.h>

#include "helpers.h"
#include "instances/paths.h"
#include "instances/store.h"
#include "platform/uuid.h"
#include "security/digest.h"

namespace store_test {

using namespace quarn;
using namespace quarn::instances;
namespace fs = std::filesystem;

namespace {

// Writes a record into its own folder under the instances root.
fs::path put(const test::InstancesEnv& env, Instance record, const std::string& folder_name = {}) {
  // Without a folder name the record's id names the folder, the match a scan requires; passing
  // another name plants a mismatch.
  const fs::path folder = env.root() / (folder_name.empty() ? record.id : folder_name);
  test::write_file(folder / "instance.json", instance_file_text(record));
  return folder;
}

// Varies only the two members a scan depends on: the id, checked against the folder's name, and
// the creation time, which sets the order.
Instance record_with(std::string id, std::int64_t created_at) {
  Instance i = test::sample_instance();
  i.id = std::move(id);
  i.created_at = created_at;
  return i;
}

TEST(LoadInstance, ReadFaultsAndFormatFaults) {
  test::InstancesEnv env;
  const fs::path folder = env.dir.path() / "f";
  fs::create_directories(folder);
  struct Case {
    const char* label;
    std::optional<std::string> content;  // nothing: no instance.json
    // Compared with the whole error, not just its beginning, so the position or reason must match
    // as well.
    std::string error_prefix;
    bool as_folder = false;  // instance.json is a folder
  };
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, "No se pudo leer instance.json: el archivo o la carpeta no existe"},
      {"empty file", "",
       "instance.json tiene un formato inválido: EOF while parsing a value at line 1 column 1"},
      {"not UTF-8", "{\"id\":\"\xFF\"}", "No se pudo leer instance.json: stream did not contain valid UTF-8"},
      {"byte-order mark", "\xEF\xBB\xBF" + instance_file_text(test::sample_instance()),
       "instance.json tiene un formato inválido: expected value at line 1 column 1"},
      {"missing member", "{\n  \"id\": \"x\"\n}",
       "instance.json tiene un formato inválido: missing field `name` at line 3 column 1"},
      {"a folder named instance.json", std::nullopt, "No se pudo leer instance.json: es una carpeta", true},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left, and does nothing if the name is absent. Without it the
    // missing-file case could find an old file, and the folder could not be made over one.
    fs::remove(folder / "instance.json");
    if (c.content) test::write_file(folder / "instance.json", *c.content);
    if (c.as_folder) fs::create_directory(folder / "instance.json");
    auto r = load_instance(folder);
    ASSERT_FALSE(r.ok()) << c.label;
    EXPECT_EQ(r.error(), c.error_prefix) << c.label;
  }
}

TEST(LoadInstance, IconDataUrlRules) {
  test::InstancesEnv env;
  Instance stored = test::sample_instance();
  const fs::path folder = put(env, stored);
  // A text in the file's iconDataUrl.
  std::string with_url = instance_file_text(stored);
  // The 19 characters are `"iconDataUrl": null` with the space after the colon. If the file form
  // lost that space, `find` would give `npos` and `replace` would throw.
  with_url.replace(with_url.find("\"iconDataUrl\": null"), 19,
                   "\"iconDataUrl\": \"data:image/png;base64,QQ==\"");
  test::write_file(folder / "instance.json", with_url);

  const std::string prefix = "data:image/png;base64,";
  struct Case {
    const char* label;
    std::function<void()> arrange;
    std::optional<std::string> expected;
  };
  // The space after `\xE0` also ends the hex escape; a hex digit in its place would be taken into
  // it.
  const std::string jpeg_bytes = "\xFF\xD8\xFF\xE0 not really a png";
  // The cases share one folder and each starts from what the one before left, so their order
  // matters. The limit is inclusive: 2,097,152 bytes are encoded, and at 2,097,153 the text stored
  // in the record comes back instead. That is the one case in which the stored text survives.
  const std::vector<Case> cases = {
      {"no icon.png drops the stored text", [] {}, std::nullopt},
      {"folder named icon.png counts as none", [&] { fs::create_directory(folder / "icon.png"); },
       std::nullopt},
      {"empty icon.png",
       [&] {
         // The previous case left a folder under this name, which must go before a file can be
         // written there.
         fs::remove(folder / "icon.png");
         test::write_file(folder / "icon.png", "");
       },
       prefix},
      {"any bytes are labelled png", [&] { test::write_file(folder / "icon.png", jpeg_bytes); },
       prefix + security::base64_encode(jpeg_bytes)},
      {"exactly 2 MiB", [&] { test::write_file(folder / "icon.png", std::string(2'097'152, 'a')); },
       prefix + security::base64_encode(std::string(2'097'152, 'a'))},
      {"one byte more keeps the file's value",
       [&] { test::write_file(folder / "icon.png", std::string(2'097'153, 'a')); }, prefix + "QQ=="},
      // A file outside (standing in for /proc/self/environ) never comes back as a picture.
      {"a link to a text file elsewhere counts as none",
       [&] {
         fs::remove(folder / "icon.png");
         test::write_file(env.dir.path() / "environ", "CURSEFORGE_API_KEY=secreto\n");
         fs::create_symlink(env.dir.path() / "environ", folder / "icon.png");
       },
       std::nullopt},
      {"a link to a picture elsewhere counts as none",
       [&] {
         // Removes the link itself, not the file it leads to; a new link cannot be made while the
         // name is taken.
         fs::remove(folder / "icon.png");
         test::write_file(env.dir.path() / "picture.png", jpeg_bytes);
         fs::create_symlink(env.dir.path() / "picture.png", folder / "icon.png");
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Arranging happens here, just before the load, and not while the table is built.
    c.arrange();
    auto r = load_instance(folder);
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error();
    EXPECT_EQ(r->icon_data_url, c.expected) << c.label;
  }
}

TEST(LoadInstance, KeepsTheRecordsOwnIdAndReadsTheSameTwice) {
  test::InstancesEnv env;
  // The folder has a valid id for its name but the record holds another. Loading returns the
  // record's id as it stands; refusing such a mismatch is left to the scan.
  const fs::path folder = put(env, record_with("not-the-folder", 1), platform::new_uuid_v4());
  auto a = load_instance(folder);
  auto b = load_instance(folder);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->id, "not-the-folder");
  EXPECT_EQ(*a, *b);
}

TEST(SaveInstance, WritesTheFileFormAndLeavesNoTemporaryFile) {
  test::InstancesEnv env;
  // Neither level is made beforehand, so saving must create both.
  const fs::path folder = env.root() / "new" / "nested";
  Instance i = test::sample_instance();
  // Set so that the null expected in the file shows the picture is dropped on saving; the cleared
  // `last_played` must likewise be written as null, not left out.
  i.icon_data_url = "data:image/png;base64,AAAA";
  i.last_played.reset();
  ASSERT_TRUE(save_instance(folder, i).ok());
  const std::string text = test::read_text(folder / "instance.json");
  EXPECT_NE(text.find("\"iconDataUrl\": null,\n"), std::string::npos);
  EXPECT_NE(text.find("\"lastPlayed\": null,\n"), std::string::npos);
  // Exactly one entry may remain, so a temporary file left beside the record would fail this.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // A folder standing where instance.json should go: the rename fails, the old state stays.
  const fs::path blocked = env.dir.path() / "blocked";
  fs::create_directories(blocked / "instance.json" / "x");
  auto r = save_instance(blocked, i);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("No se pudo guardar instance.json en disco: ", 0), 0u) << r.error();
  // A file standing where the folder should go.
  test::write_file(env.dir.path() / "plain", "x");
  // The message differs from the one above because this save already fails at making the folder,
  // before any record is written.
  EXPECT_EQ(save_instance(env.dir.path() / "plain", i)
                .error()
                .rfind("No se pudo crear la carpeta de la instancia: ", 0),
            0u);
}

TEST(ScanInstances, ListsOnlyRealInstancesOldestFirst) {
  test::InstancesEnv env;
  // Planted as a, b, c with times 300, -10 and 20, so oldest first gives b, c, a. A negative time
  // is valid and sorts before the positive ones.
  const std::string a = platform::new_uuid_v4(), b = platform::new_uuid_v4(), c = platform::new_uuid_v4();
  put(env, record_with(a, 300));
  put(env, record_with(b, -10));
  put(env, record_with(c, 20));
  std::string upper = platform::new_uuid_v4();
  // `toupper` is undefined for negative values other than `EOF`, hence the cast to `unsigned char`
  // first.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  put(env, record_with(upper, 1), upper);                                      // not canonical
  put(env, record_with("other", 1), "other");                                  // not an id
  put(env, record_with(platform::new_uuid_v4(), 1), platform::new_uuid_v4());  // foreign id inside
  // A record that does not parse is passed over; it must not make the whole scan fail.
  test::write_file(env.root() / platform::new_uuid_v4() / "instance.json", "{broken");
  test::write_file(env.root() / platform::new_uuid_v4(), "a plain file");
  fs::create_directories(env.root() / platform::new_uuid_v4());  // no record
  const std::string linked = platform::new_uuid_v4();
  fs::create_directory_symlink(env.root() / a, env.root() / linked);  // a link is not an instance

  auto list = scan_instances(env.app);
  ASSERT_TRUE(list.ok()) << list.error();
  std::vector<std::string> ids;
  for (const auto& i : *list) ids.push_back(i.id);
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(ids, (std::vector<std::string>{b, c, a}));
}

TEST(ScanInstances, CreatesTheRootAndReportsWhenItCannot) {
  test::InstancesEnv env;
  auto empty = scan_instances(env.app);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(fs::is_directory(env.root()));

  // A second environment is needed, since the first scan has left a folder at its own root.
  test::InstancesEnv blocked;
  test::write_file(blocked.root(), "not a folder");
  auto r = scan_instances(blocked.app);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("No se pudo crear el directorio de instancias: ", 0), 0u) << r.error();
}

}  // namespace

}  // namespace store_test
