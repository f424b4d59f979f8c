// The content installation cases every catalogue shares, run over Modrinth and CurseForge: a mod
// with what it requires, and the ways an installation ends without changing the instance.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "content/content_result.h"
#include "content/install_guard.h"
#include "instances/create.h"
#include "instances/instance_state.h"
#include "integration/catalogues/catalogue_traits.h"
#include "support/event_recorder.h"
#include "support/failing_flushes.h"
#include "support/https_fixture_server.h"
#include "support/temp_dir.h"

namespace quarn::test_content_install_cases {

namespace fs = std::filesystem;
using test_catalogue_traits::CurseForgeCatalogue;
using test_catalogue_traits::ModrinthCatalogue;

// Installs mods from a local mirror into an instance on disk and compares the instance folder
// before and after. The catalogue type supplies what differs: how a mod is published, the install
// call, the name limit and the expected texts. A test publishes its mods, notes instance_files(),
// calls install() and then checks the answer, the bytes and, through expect_untouched(), what was
// left behind. Server, app handle and content state last for the whole test, so an installation
// can be tried again after a failed one.
std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The typed tests derive from this template, so its members belong to a dependent base and the
// tests must reach them through this->.
template <class Catalogue>
class ContentInstallCases : public ::testing::Test {
 protected:
  ContentInstallCases() : app_(data_.path()), catalogue_(server_) {
    app_.set_network_overrides(server_.network_overrides());
  }

  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so no instance is created and the test body does not run.
    if (auto reason = catalogue_.unavailable()) GTEST_SKIP() << *reason;
    instances::CreateInstancePayload payload;
    payload.name = "Destino";
    // Version and loader must agree with the "1.20.1" and "Fabric" that both catalogues pass to
    // their install call.
    payload.version = "1.20.1";
    payload.loader = instances::Loader::Fabric;
    auto created = instances::create_instance_on_disk(app_, instances_, payload);
    ASSERT_TRUE(created.ok()) << created.error();
    id_ = created->id;
  }

  Result<content::ContentInstallResult> install(int project) {
    return catalogue_.install(app_, state_, project, id_);
  }
  fs::path instance() const { return data_.path() / "instances" / id_; }

  // Every file under the instance folder, the record included.
  std::set<std::string> instance_files() const {
    std::set<std::string> out;
    // Only regular files count, so an empty folder left behind is no difference. The paths are
    // relative with forward slashes, and contents are not compared.
    for (const auto& e : fs::recursive_directory_iterator(instance()))
      if (e.is_regular_file()) out.insert(fs::relative(e.path(), instance()).generic_string());
    return out;
  }

  // The instance is as it was before the installation, nothing is left in the staging area and the
  // instance is free for the next installation.
  void expect_untouched(const std::set<std::string>& before) const {
    EXPECT_EQ(instance_files(), before);
    // A run refused early may never have made this folder, and is_empty throws on a missing path,
    // so existence is tested first.
    const fs::path downloads = data_.path() / "downloads";
    EXPECT_TRUE(!fs::exists(downloads) || fs::is_empty(downloads)) << "a staging folder was left";
    EXPECT_TRUE(state_.installing_instances.empty());
  }

  // The order matters: members are built as declared, and app_ needs the path of data_ while
  // catalogue_ needs server_.
  test::TempDir data_;
  test::HttpsFixtureServer server_;
  test::EventRecorder app_;
  Catalogue catalogue_;
  instances::InstanceState instances_;
  content::ContentState state_;
  std::string id_;
};

using Catalogues = ::testing::Types<ModrinthCatalogue, CurseForgeCatalogue>;
TYPED_TEST_SUITE(ContentInstallCases, Catalogues);

TYPED_TEST(ContentInstallCases, AModComesWithWhatItRequires) {
  // Project 3 is reached twice, from 1 directly and through 2, yet three files are expected, not
  // four.
  this->catalogue_.mod(3, "base.jar", "base bytes");
  this->catalogue_.mod(2, "lib.jar", "lib bytes", {3});
  this->catalogue_.mod(1, "root.jar", "root bytes", {2, 3});

  auto installed = this->install(1);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed->message, TypeParam::answer(3));
  EXPECT_EQ(installed->files_installed, 3u);
  EXPECT_EQ(read_whole(this->instance() / "mods/root.jar"), "root bytes");
  EXPECT_EQ(read_whole(this->instance() / "mods/lib.jar"), "lib bytes");
  EXPECT_EQ(read_whole(this->instance() / "mods/base.jar"), "base bytes");
  // The project two others require is fetched once.
  std::size_t base_downloads = 0;
  for (const auto& request : this->server_.requests())
    if (request.path.ends_with("/base.jar")) ++base_downloads;
  EXPECT_EQ(base_downloads, 1u);
  // The file set is taken after the installation, so this call really checks the empty staging
  // area and the released mark.
  this->expect_untouched(this->instance_files());
}

// Files moved in that cannot be kept on the disk are taken back out: the installation failed.
TYPED_TEST(ContentInstallCases, ADiskThatCannotKeepTheFilesInstallsNothing) {
  this->catalogue_.mod(2, "lib.jar", "lib bytes");
  this->catalogue_.mod(1, "root.jar", "root bytes", {2});
  const auto before = this->instance_files();
  {
    // The flushes fail only until the end of this block, so the second installation below can
    // succeed.
    const test::FailingFlushes failing(platform::FlushKind::Disk);
    auto installed = this->install(1);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(
        installed.error(),
        "No se pudieron guardar en el disco los archivos instalados: error de lectura o escritura del disco");
  }
  this->expect_untouched(before);
  // The same request now goes through, which shows that the failed run left nothing in its way.
  auto installed = this->install(1);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(read_whole(this->instance() / "mods/root.jar"), "root bytes");
}

// A mod's file is a file body: served at 64 KiB/s for longer than the whole-request bound (2 s
// here, 120 s in the product), it arrives whole.
TYPED_TEST(ContentInstallCases, AFileThatKeepsMovingIsNotCutShort) {
  auto overrides = this->server_.network_overrides();
  overrides.total_timeout_seconds = 2;
  // The pieces come 125 ms apart, an eighth of this limit, so the transfer never counts as stalled
  // although it outlasts the 2 s total.
  overrides.stall_seconds = 1;
  this->app_.set_network_overrides(overrides);
  const std::string bytes(160 * 1024, 'm');
  this->catalogue_.mod(1, "root.jar", bytes);
  test::FixtureResponse paced = test::FixtureResponse::text(bytes);
  paced.chunk_size = 8 * 1024;  // 20 pieces, one every 125 ms: 2.5 s
  paced.delay_between_chunks = std::chrono::milliseconds(125);
  // Replaces only the answer for the file that mod() published; the catalogue still describes the
  // same bytes and digest.
  this->catalogue_.serve(1, "root.jar", paced);

  auto installed = this->install(1);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(read_whole(this->instance() / "mods/root.jar"), bytes);
}

TYPED_TEST(ContentInstallCases, FailuresLeaveTheInstanceAsItWas) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; each gets the
    // catalogue as its argument.
    void (*prepare)(TypeParam& catalogue);
    std::string error_prefix;
  };
  const std::vector<Case> cases = {
      {"a dependency whose bytes do not match their digest",
       [](TypeParam& c) {
         c.mod(2, "lib.jar", "lib bytes");
         c.mod(1, "root.jar", "root bytes", {2});
         // Comes after mod(), whose answer it replaces: the digest still belongs to "lib bytes"
         // while other bytes are served.
         c.corrupt(2, "lib.jar", "other bytes");
       },
       "Verificación de integridad SHA-"},
      {"a dependency's own requirement without a file for the instance, after files were taken",
       [](TypeParam& c) {
         // The failure lies two levels down: 1 requires 2, which has a file, and 2 requires 3,
         // which has none.
         c.without_file(3);
         c.mod(2, "lib.jar", "lib bytes", {3});
         c.mod(1, "root.jar", "root bytes", {2});
       },
       "No existe una versión"},
      {"a file name that leaves its folder", [](TypeParam& c) { c.mod(1, "../escape.jar", "escape bytes"); },
       TypeParam::unsafe_name_refusal("../escape.jar")},
  };
  // Taken once for all cases, since each of them must bring the instance back to this same state.
  const std::set<std::string> before = this->instance_files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->server_.clear_requests();
    c.prepare(this->catalogue_);
    auto installed = this->install(1);
    ASSERT_FALSE(installed.ok());
    // Only the beginning is compared, because the rest of the message can depend on the catalogue
    // and the file.
    EXPECT_TRUE(installed.error().starts_with(c.error_prefix)) << installed.error();
    this->expect_untouched(before);
    // Taken from the mods folder, "../escape.jar" lands inside the instance, where
    // expect_untouched() would see it; taken from the instance folder it lands here, outside that
    // comparison.
    EXPECT_FALSE(fs::exists(this->data_.path() / "instances/escape.jar"));
  }
}

// The longest name a file may have installs; one byte more is refused before the file is
// downloaded, and the instance stays as it was.
TYPED_TEST(ContentInstallCases, TheLongestFileNameInstallsAndOneByteMoreIsRefused) {
  // The four characters of ".jar" count towards the limit: 236 + 4 = 240 bytes for Modrinth, 251 +
  // 4 = 255 for CurseForge. The extra "m" below makes 241 and 256.
  const std::string longest = std::string(TypeParam::kLongestFileName - 4, 'm') + ".jar";
  const std::string too_long = "m" + longest;
  this->catalogue_.mod(1, longest, "longest bytes");
  this->catalogue_.mod(2, too_long, "too long bytes");

  const std::set<std::string> before = this->instance_files();
  auto refused = this->install(2);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), TypeParam::too_long_refusal(too_long));
  // Requests for the project's description are allowed; only one for the file itself would break
  // the rule.
  for (const auto& request : this->server_.requests())
    EXPECT_FALSE(request.path.ends_with(too_long)) << request.target;
  this->expect_untouched(before);

  auto installed = this->install(1);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(read_whole(this->instance() / "mods" / longest), "longest bytes");
}

TYPED_TEST(ContentInstallCases, OneInstallationPerInstanceAtATime) {
  this->catalogue_.mod(1, "root.jar", "root bytes");
  const std::set<std::string> before = this->instance_files();
  // Takes the mark by hand, as a running installation would. The refusal expected below is the
  // catalogue's own kBusy, not the text given here.
  ASSERT_TRUE(
      content::begin_content_install(this->state_, *instances::InstanceId::check(this->id_), "ocupada").ok());
  auto refused = this->install(1);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), TypeParam::kBusy);
  // The mark is checked before the catalogue is asked anything.
  EXPECT_TRUE(this->server_.requests().empty());
  // The refused one leaves the mark with the installation that holds it.
  EXPECT_EQ(this->state_.installing_instances.count(this->id_), 1u);
  // Compared directly because expect_untouched() also demands that no mark is held, and here one
  // still is.
  EXPECT_EQ(this->instance_files(), before);

  content::end_content_install(this->state_, *instances::InstanceId::check(this->id_));
  auto installed = this->install(1);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed->message, TypeParam::answer(1));
  // The installation took the mark itself this time and must give it back on success.
  EXPECT_TRUE(this->state_.installing_instances.empty());
}

TYPED_TEST(ContentInstallCases, ContentGoesOnlyIntoAnInstanceWithItsRecord) {
  this->catalogue_.mod(1, "root.jar", "root bytes");
  fs::remove(this->instance() / "instance.json");
  // Taken after the record is removed, so the final check also fails if the refused run writes
  // instance.json again.
  const std::set<std::string> before = this->instance_files();
  auto refused = this->install(1);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), content::kInstanceMissing);
  EXPECT_TRUE(this->server_.requests().empty());
  this->expect_untouched(before);
}

}  // namespace quarn::test_content_install_cases
