/*
 * Pins down the form of accounts.json on disk and how the store functions answer when the file is
 * missing, loosely written, corrupt or unreachable. A test points an EventRecorder at a data
 * directory, places bytes there directly or through save_accounts, and then loads, searches or
 * rereads the file. Loading has to keep three outcomes apart: an absent file is an empty store,
 * unreadable bytes are a read failure, and readable text of the wrong form is corruption. None of
 * these may alter what is on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "auth/accounts.h"
#include "platform/atomic_file.h"
#include "support/event_recorder.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace accounts_store_test {

using namespace quarn;
using auth::Account;
using auth::AccountKind;
using auth::AccountsStore;

namespace {

// Binary mode keeps the bytes exact, line endings and invalid UTF-8 included. The stream is a
// temporary, so the file is flushed and closed by the end of the statement, before a test loads
// it.
void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  // Directory iteration has no specified order, so the names are sorted to make comparisons
  // stable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(AccountsFile, WrittenFormIsPrettyAndExact) {
  test::TempDir dir;
  test::EventRecorder app(dir.path());

  ASSERT_TRUE(auth::save_accounts(app, AccountsStore{}).ok());
  EXPECT_EQ(platform::read_file(dir / "accounts.json"),
            "{\n  \"activeAccountId\": null,\n  \"accounts\": []\n}");

  AccountsStore store{
      "e7d501015f383003a85959995366a06a",
      {Account{"3f1c2a9e-7b4d-4c1e-9a2b-5d6e7f8a9b0c", "Steve", AccountKind::Offline, 1700000000123},
       Account{"e7d501015f383003a85959995366a06a", "Señor_Ñ", AccountKind::Microsoft, 1700000001000}}};
  ASSERT_TRUE(auth::save_accounts(app, store).ok());
  EXPECT_EQ(platform::read_file(dir / "accounts.json"),
            "{\n"
            "  \"activeAccountId\": \"e7d501015f383003a85959995366a06a\",\n"
            "  \"accounts\": [\n"
            "    {\n"
            "      \"id\": \"3f1c2a9e-7b4d-4c1e-9a2b-5d6e7f8a9b0c\",\n"
            "      \"username\": \"Steve\",\n"
            "      \"kind\": \"offline\",\n"
            "      \"createdAt\": 1700000000123\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"e7d501015f383003a85959995366a06a\",\n"
            "      \"username\": \"Señor_Ñ\",\n"
            "      \"kind\": \"microsoft\",\n"
            "      \"createdAt\": 1700000001000\n"
            "    }\n"
            "  ]\n"
            "}");
  // Only the file itself: the temporary file went away with the rename.
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"accounts.json"});

  auto loaded = auth::load_accounts(app);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, store);
}

TEST(AccountsFile, MissingFileIsAnEmptyStoreAndIsNotCreated) {
  test::TempDir dir;
  // The data directory itself doesn't exist yet, so the test also shows that loading doesn't
  // create the directory on its way to the file.
  test::EventRecorder app(dir / "data");
  auto loaded = auth::load_accounts(app);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, AccountsStore{});
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

TEST(AccountsFile, LenientWhereTheFormAllows) {
  test::TempDir dir;
  test::EventRecorder app(dir.path());
  // No active id, white space around, unknown members at both levels.
  write_file(dir / "accounts.json",
             " \r\n\t{\"extra\": {\"deep\": [1, 2]}, \"accounts\": [{\"id\": \"a\", \"username\": \"Alex\", "
             "\"kind\": \"offline\", \"createdAt\": -5, \"skin\": null}]}\n");
  auto loaded = auth::load_accounts(app);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  // An absent activeAccountId reads as no active account, whereas an absent accounts member is
  // corruption, as the table in the next test shows.
  EXPECT_FALSE(loaded->activeAccountId);
  ASSERT_EQ(loaded->accounts.size(), 1u);
  EXPECT_EQ(loaded->accounts[0].createdAt, -5);

  // The unknown members do not survive the next save.
  ASSERT_TRUE(auth::save_accounts(app, *loaded).ok());
  auto text = platform::read_file(dir / "accounts.json");
  EXPECT_EQ(text->find("extra"), std::string::npos);
  EXPECT_EQ(text->find("skin"), std::string::npos);
}

TEST(AccountsFile, CorruptTextsAreReportedAndNeverRepaired) {
  const std::string account = R"({"id":"a","username":"Alex","kind":"offline","createdAt":1})";
  // Kinds are matched by exact case, so "Offline" is refused. A createdAt must be an integer that
  // fits 64 signed bits: 1.5 fails, and so does 9223372036854775808, which is one more than the
  // largest such value. A repeated member, a trailing comma, a leading byte order mark and text
  // after the closing brace are faults too, although some JSON readers let them pass.
  struct Case {
    std::string text;
    std::string fault;  // part of the reader's description
  } cases[] = {
      {"", ""},
      {"{}", "missing field `accounts`"},
      {"[]", ""},
      {"null", ""},
      {R"({"accounts":[{"id":"a","username":"Alex","kind":"Offline","createdAt":1}]})", "Offline"},
      {R"({"accounts":[{"id":"a","username":"Alex","kind":"MICROSOFT","createdAt":1}]})", "MICROSOFT"},
      {R"({"accounts":[{"id":"a","username":"Alex","kind":{"offline":null},"createdAt":1}]})", ""},
      {R"({"accounts":[{"id":"a","username":"Alex","kind":"offline","createdAt":"1"}]})", "expected i64"},
      {R"({"accounts":[{"id":"a","username":"Alex","kind":"offline","createdAt":1.5}]})", ""},
      {R"({"accounts":[{"id":"a","username":"Alex","kind":"offline","createdAt":9223372036854775808}]})", ""},
      {R"({"accounts":[{"id":"a","username":"Alex","kind":"offline"}]})", "missing field `createdAt`"},
      {R"({"accounts":[{"username":"Alex","kind":"offline","createdAt":1}]})", "missing field `id`"},
      {R"({"accounts":[], "accounts":[]})", "duplicate field `accounts`"},
      {R"({"activeAccountId":5,"accounts":[]})", ""},
      {R"({"accounts":{}})", ""},
      {"{\"accounts\":[" + account + "]} x", "trailing characters"},
      {"\xEF\xBB\xBF{\"accounts\":[]}", ""},
      {"{\"accounts\":[" + account + ",]}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::TempDir dir;
    test::EventRecorder app(dir.path());
    write_file(dir / "accounts.json", c.text);
    auto loaded = auth::load_accounts(app);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().rfind("El archivo accounts.json está corrupto: ", 0), 0u) << loaded.error();
    EXPECT_NE(loaded.error().find(c.fault), std::string::npos) << loaded.error();
    EXPECT_NE(loaded.error().find(" at line "), std::string::npos) << loaded.error();
    // A lookup passes the load error on unchanged. Answering that the account doesn't exist would
    // hide the corruption, and several of these texts do contain an account with the id "a".
    EXPECT_EQ(auth::find_account(app, "a").error(), loaded.error());
    EXPECT_EQ(platform::read_file(dir / "accounts.json"), c.text);
  }
}

TEST(AccountsFile, ReadAndWriteFailures) {
  test::TempDir dir;
  // Not UTF-8, and a directory in the file's place: read failures, not corruption.
  {
    test::EventRecorder app(dir / "a");
    std::filesystem::create_directories(dir / "a");
    // The byte FF can't occur in UTF-8. The text is also incomplete as an account, so the expected
    // message shows that the encoding is checked before the form.
    write_file(dir / "a" / "accounts.json", "{\"accounts\":[{\"id\":\"\xff\"}]}");
    EXPECT_EQ(auth::load_accounts(app).error(),
              "No se pudo leer accounts.json: el archivo no es texto UTF-8 válido");
  }
  {
    test::EventRecorder app(dir / "b");
    std::filesystem::create_directories(dir / "b" / "accounts.json");
    EXPECT_EQ(auth::load_accounts(app).error(), "No se pudo leer accounts.json: es una carpeta");
    // A rename can't put a file over a directory, so saving has to report the obstacle, and the
    // directory must still be there afterwards.
    auto saved = auth::save_accounts(app, AccountsStore{});
    EXPECT_EQ(saved.error(), "No se pudo guardar accounts.json: es una carpeta");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "b" / "accounts.json"));
  }
  {
    // The data directory's place is taken by a file.
    write_file(dir / "c", "x");
    test::EventRecorder app(dir / "c" / "data");
    auto saved = auth::save_accounts(app, AccountsStore{});
    EXPECT_EQ(saved.error(),
              "No se pudo crear el directorio de datos: una parte de la ruta no es una carpeta");
  }
  // This part comes last because GTEST_SKIP returns from the test: where the small disk can't be
  // mounted, the checks above have already run.
  test::SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  {
    test::EventRecorder app(disk.path());
    // The directory exists and can be read, so the save gets as far as its temporary file and
    // fails there, before accounts.json is involved.
    ASSERT_TRUE(disk.make_read_only());
    EXPECT_EQ(auth::save_accounts(app, AccountsStore{}).error(),
              "No se pudo escribir archivo temporal de cuentas: el disco es de solo lectura");
  }
}

TEST(AccountsFile, FindAccountComparesIdsExactly) {
  test::TempDir dir;
  test::EventRecorder app(dir.path());
  // Two accounts share one id, so the lookup has to settle for the first in file order, "One".
  AccountsStore store{std::nullopt,
                      {Account{"abc-DEF", "One", AccountKind::Offline, 1},
                       Account{"abc-DEF", "Two", AccountKind::Offline, 2}}};
  ASSERT_TRUE(auth::save_accounts(app, store).ok());
  auto found = auth::find_account(app, "abc-DEF");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->username, "One");
  for (const char* id : {"abc-def", "ABC-DEF", "abc-DEF ", ""})
    EXPECT_EQ(auth::find_account(app, id).error(), "La cuenta seleccionada no existe.") << id;
}

}  // namespace accounts_store_test
