// The modpack cases every catalogue shares, run over Modrinth and CurseForge through the real
// dispatcher: the pack's mods and overrides in a new, installed instance, and the runs that end
// with the instance left not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "content/content_state.h"
#include "content/loader_names.h"
#include "content/modpack_install.h"
#include "helpers.h"
#include "instances/launcher_files.h"
#include "integration/catalogues/modpack_traits.h"
#include "integration/install/files.h"
#include "integration/install/synthetic_version.h"
#include "support/command_harness.h"
#include "support/event_recorder.h"
#include "support/failing_flushes.h"
#include "support/temp_dir.h"

namespace quarn::test_modpack_cases {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test_modpack_traits::CurseForgeModpack;
using test_modpack_traits::ModrinthModpack;

template <class Catalogue>
class ModpackCases : public ::testing::Test {
 protected:
  ModpackCases() : catalogue_(server_) { app_.set_network_overrides(server_.network_overrides()); }
  void SetUp() override {
    if (auto reason = catalogue_.unavailable()) GTEST_SKIP() << *reason;
  }

  test::CommandAnswer install() { return commands_.call(app_, Catalogue::kCommand, catalogue_.publish()); }
  std::vector<test::RecordedEvent> progress() const { return app_.events_named("install-progress"); }
  // The instance the run made: the one its events name.
  fs::path instance() const {
    return data_.path() / "instances" / progress().back().payload["instanceId"].template get<std::string>();
  }

  test::HttpsFixtureServer server_;
  test::Mirror game_{server_};
  test::SyntheticVersion version_{game_};
  test::TempDir data_;
  test::EventRecorder app_{data_.path()};
  test::CommandHarness commands_;
  Catalogue catalogue_;
};

using Catalogues = ::testing::Types<ModrinthModpack, CurseForgeModpack>;
TYPED_TEST_SUITE(ModpackCases, Catalogues);

TYPED_TEST(ModpackCases, ModsAndOverridesMakeAnInstalledInstance) {
  this->catalogue_.mod("a.jar", "a bytes");
  this->catalogue_.mod("b.jar", "b bytes");
  this->catalogue_.override_file("config/a.toml", "a=1");
  this->catalogue_.override_file("mods/b.jar", "override wins");

  const test::CommandAnswer answer = this->install();
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value["filesInstalled"], 4);
  EXPECT_EQ(answer.value["instance"]["installed"], true);
  const fs::path folder = this->instance();
  EXPECT_EQ(test::slurp(folder / "mods/a.jar"), "a bytes");
  EXPECT_EQ(test::slurp(folder / "mods/b.jar"), "override wins");
  EXPECT_EQ(test::slurp(folder / "config/a.toml"), "a=1");
  EXPECT_EQ(fs::exists(folder / instances::kModpackRecordFile), TypeParam::kLeavesMarker);

  // The bar only goes up: the pack's phases, then the game on the last part, "installed" at 100.
  const auto events = this->progress();
  ASSERT_GE(events.size(), 4u);
  int last = 0;
  for (const auto& event : events) {
    const int percent = event.payload["percent"].template get<int>();
    EXPECT_GE(percent, last) << event.payload.dump();
    last = percent;
  }
  EXPECT_EQ(events.back().payload["status"], "installed");
  EXPECT_EQ(events.back().payload["percent"], 100);
  EXPECT_TRUE(this->commands_.states.template get<content::ContentState>().installing_instances.empty());
}

// A pack's mod is a file body: served at 64 KiB/s for longer than the whole-request bound (2 s
// here, 120 s in the product), it arrives whole.
TYPED_TEST(ModpackCases, AModThatKeepsMovingIsNotCutShort) {
  auto overrides = this->server_.network_overrides();
  overrides.total_timeout_seconds = 2;
  overrides.stall_seconds = 1;
  this->app_.set_network_overrides(overrides);
  const std::string bytes(160 * 1024, 'm');
  this->catalogue_.mod("a.jar", bytes);
  test::FixtureResponse paced = test::FixtureResponse::text(bytes);
  paced.chunk_size = 8 * 1024;  // 20 pieces, one every 125 ms: 2.5 s
  paced.delay_between_chunks = std::chrono::milliseconds(125);
  this->catalogue_.serve("a.jar", paced);

  const test::CommandAnswer answer = this->install();
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(test::slurp(this->instance() / "mods/a.jar"), bytes);
}

TYPED_TEST(ModpackCases, AModThatFailsItsDigestLeavesTheInstanceNotInstalled) {
  this->catalogue_.mod("a.jar", "a bytes");
  this->catalogue_.mod("b.jar", "b bytes");
  this->catalogue_.override_file("config/a.toml", "a=1");
  this->catalogue_.corrupt("b.jar", "other bytes");

  const test::CommandAnswer answer = this->install();
  ASSERT_FALSE(answer.ok);
  EXPECT_TRUE(answer.value.template get<std::string>().starts_with("Verificación de integridad SHA-"))
      << answer.value.dump();
  const auto events = this->progress();
  ASSERT_FALSE(events.empty());
  std::size_t errors = 0;
  for (const auto& event : events) errors += event.payload["status"] == "error" ? 1 : 0;
  EXPECT_EQ(errors, 1u);
  EXPECT_EQ(events.back().payload["status"], "error");
  EXPECT_EQ(events.back().payload["phase"], TypeParam::kFailedPhase);
  EXPECT_EQ(events.back().payload["error"], answer.value);

  const fs::path folder = this->instance();
  EXPECT_EQ(Json::parse(test::slurp(folder / "instance.json"))["installed"], false);
  EXPECT_FALSE(fs::exists(folder / "mods/b.jar"));
  EXPECT_FALSE(fs::exists(folder / "config/a.toml"));
  EXPECT_FALSE(fs::exists(folder / instances::kModpackRecordFile));
  for (const auto& f : test::files_below(folder)) EXPECT_FALSE(f.ends_with(".tmp")) << f;
  EXPECT_TRUE(this->commands_.states.template get<content::ContentState>().installing_instances.empty());
}

// A disk that cannot take the pack's files fails the run before the instance stops being
// unfinished: after a power cut the repair would otherwise install a game beside empty mods.
TYPED_TEST(ModpackCases, ADiskThatCannotKeepThePackLeavesItUnfinished) {
  this->catalogue_.mod("a.jar", "a bytes");
  this->catalogue_.override_file("config/a.toml", "a=1");
  test::CommandAnswer answer;
  {
    const test::FailingFlushes failing(platform::FlushKind::Disk);
    answer = this->install();
  }
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(
      answer.value,
      "No se pudieron guardar en el disco los archivos del modpack: error de lectura o escritura del disco");
  EXPECT_EQ(this->progress().back().payload["status"], "error");
  const fs::path folder = this->instance();
  const Json record = Json::parse(test::slurp(folder / "instance.json"));
  EXPECT_EQ(record["installed"], false);
  EXPECT_TRUE(fs::exists(folder / instances::kUnfinishedPackMarker));
  EXPECT_TRUE(fs::exists(folder / instances::kPackFilesRecord));

  const test::CommandAnswer repair = this->commands_.call(
      this->app_, "install_minecraft_instance",
      {{"instanceId", record["id"]}, {"mcVersion", test::kVersion}, {"loader", "Vanilla"}});
  ASSERT_FALSE(repair.ok);
  EXPECT_TRUE(repair.value.template get<std::string>().starts_with(
      "La instalación del modpack de esta instancia no terminó"))
      << repair.value.dump();
}

// The pack's picture becomes the new instance's icon; one on a host that is not an icon host is
// never asked for, and the pack installs with its loader's icon.
TYPED_TEST(ModpackCases, ThePacksPictureIsTheIconWhenItComesFromAnIconHost) {
  const std::string picture = test::make_image("png", 200, 100, 3, [](int x, int, int) { return x % 256; });
  const struct {
    const char* host;
    bool taken;
  } cases[] = {{"cdn.modrinth.com", true}, {"edge.forgecdn.net", true}, {"api.modrinth.com", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    this->app_.clear();
    this->catalogue_.picture(c.host, std::string("/pictures/") + c.host + ".png", picture);
    const test::CommandAnswer answer = this->install();
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value["instance"]["installed"], true);
    const fs::path folder = this->instance();
    if (c.taken) {
      EXPECT_EQ(answer.value["instance"]["icon"], "custom");
      ASSERT_TRUE(fs::exists(folder / instances::kIconFile));
      EXPECT_EQ(test::decode_png(test::slurp(folder / instances::kIconFile)).width, 128);
    } else {
      EXPECT_EQ(answer.value["instance"]["icon"],
                std::string(content::loader_icon(instances::Loader::Vanilla)));
      EXPECT_FALSE(fs::exists(folder / instances::kIconFile));
    }
    std::size_t asked = 0;
    for (const auto& request : this->server_.requests())
      asked += request.path.starts_with("/pictures/" + std::string(c.host)) ? 1 : 0;
    EXPECT_EQ(asked, c.taken ? 1u : 0u);
  }
}

// Older archivers wrote names in the PC's own code page without the UTF-8 flag; some wrote UTF-8
// without the flag. Every name becomes UTF-8 text, so the pack's list of files holds it, and the
// instance's game installs later over that list: the files are where the list says.
TYPED_TEST(ModpackCases, OverridesNamedWithoutTheUtf8FlagInstallUnderTheirUtf8Names) {
  this->catalogue_.mod("a.jar", "a bytes");
  this->catalogue_.override_file("config/\xFF.txt", "nbsp", 0);
  this->catalogue_.override_file("config/configuraci\xA2n.txt", "code page", 0);
  this->catalogue_.override_file("config/ni\xC3\xB1o.txt", "utf-8 unflagged", 0);
  // The game's own files fail first, so the pack's list still stands when the game installs again.
  const auto [host, path] = test::split_url(test::SyntheticVersion::kClientJarUrl);
  this->server_.add(path, test::FixtureResponse::status_only(404), "", host);

  const test::CommandAnswer answer = this->install();
  ASSERT_FALSE(answer.ok);
  const fs::path folder = this->instance();
  EXPECT_EQ(test::slurp(folder / "config/\u00A0.txt"), "nbsp");
  EXPECT_EQ(test::slurp(folder / "config/configuraci\u00F3n.txt"), "code page");
  EXPECT_EQ(test::slurp(folder / "config/ni\u00F1o.txt"), "utf-8 unflagged");
  ASSERT_TRUE(fs::exists(folder / instances::kPackFilesRecord));

  this->game_.serve(test::SyntheticVersion::kClientJarUrl, test::SyntheticVersion::kClientJar);
  const test::CommandAnswer again = this->commands_.call(
      this->app_, "install_minecraft_instance",
      {{"instanceId", folder.filename().string()}, {"mcVersion", test::kVersion}, {"loader", "Vanilla"}});
  ASSERT_TRUE(again.ok) << again.value.dump();
  EXPECT_EQ(Json::parse(test::slurp(folder / "instance.json"))["installed"], true);
  EXPECT_FALSE(fs::exists(folder / instances::kPackFilesRecord));
}

// 255 bytes is the longest name the disk holds; in the old PC code page 85 box-drawing characters
// (one byte each) become 255 bytes of UTF-8. A mod of such a name downloads through a temporary
// name the disk holds too.
TYPED_TEST(ModpackCases, TheLongestNamesTheDiskHoldsInstall) {
  const std::string mod = std::string(251, 'm') + ".jar";
  const std::string override_name(255, 'o');
  this->catalogue_.mod(mod, "mod bytes");
  this->catalogue_.override_file("config/" + override_name, "override bytes");
  this->catalogue_.override_file("config/" + std::string(85, '\xC4'), "code page bytes", 0);

  const test::CommandAnswer answer = this->install();
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  const fs::path folder = this->instance();
  EXPECT_EQ(test::slurp(folder / "mods" / mod), "mod bytes");
  EXPECT_EQ(test::slurp(folder / "config" / override_name), "override bytes");
  std::string box;
  for (int i = 0; i < 85; ++i) box += "\u2500";
  EXPECT_EQ(test::slurp(folder / "config" / box), "code page bytes");
}

// A pack may list a file whose name reads as the download leftover of another file it lists:
// "look.<uuid>.part" beside "look.zip", or a name of 255 bytes beside one whose temporary name is
// cut to the same stem. Downloaded or an override, it is the pack's own file and the pack installs
// whole, its game included (which checks the pack's list first).
TYPED_TEST(ModpackCases, AFileNamedLikeAnotherFilesDownloadLeftoverInstalls) {
  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const struct {
    const char* what;
    std::string downloaded;
    std::string named_like_its_leftover;
    bool as_override;
  } cases[] = {
      {"two downloads", "look.zip", "look." + uuid + ".part", false},
      {"an override beside a download", "look.zip", "look." + uuid + ".part", true},
      // The second name is 255 bytes: the first's stem cut as its temporary name cuts it.
      {"the longest names", std::string(251, 'l') + ".zip", std::string(213, 'l') + "." + uuid + ".part",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TypeParam pack(this->server_);
    pack.resource_pack(c.downloaded, "look");
    if (c.as_override)
      pack.override_file("resourcepacks/" + c.named_like_its_leftover, "named like a leftover");
    else
      pack.resource_pack(c.named_like_its_leftover, "named like a leftover");
    this->app_.clear();

    const test::CommandAnswer answer = this->commands_.call(this->app_, TypeParam::kCommand, pack.publish());
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value["instance"]["installed"], true);
    const fs::path folder = this->instance();
    EXPECT_EQ(test::files_below(folder / "resourcepacks"),
              (std::set<std::string>{c.downloaded, c.named_like_its_leftover}));
    EXPECT_EQ(test::slurp(folder / "resourcepacks" / c.downloaded), "look");
    EXPECT_EQ(test::slurp(folder / "resourcepacks" / c.named_like_its_leftover), "named like a leftover");
  }
}

// One byte more in any name of the pack, and the pack is refused with that path: before the
// instance exists where the pack lists it (overrides, a Modrinth index), else before any download.
TYPED_TEST(ModpackCases, ANameTheDiskCannotHoldIsRefusedBeforeItIsWritten) {
  const std::string too_long(256, 'o');
  std::string box;
  for (int i = 0; i < 86; ++i) box += "\u2500";
  const struct {
    const char* what;
    void (*prepare)(TypeParam& pack, const std::string& too_long);
    std::string path;
    bool listed;  // known from the pack itself
  } cases[] = {
      {"an override", [](TypeParam& p, const std::string& n) { p.override_file("config/" + n, "x"); },
       "config/" + too_long, true},
      {"an override named in the old PC code page",
       [](TypeParam& p, const std::string&) { p.override_file("config/" + std::string(86, '\xC4'), "x", 0); },
       "config/" + box, true},
      {"a mod", [](TypeParam& p, const std::string& n) { p.mod(n.substr(4) + ".jar", "mod bytes"); },
       "mods/" + too_long.substr(4) + ".jar", TypeParam::kFilesKnownBeforeTheInstance},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TypeParam pack(this->server_);
    pack.mod("a.jar", "a bytes");
    c.prepare(pack, too_long);
    this->app_.clear();
    this->server_.clear_requests();

    const test::CommandAnswer answer = this->commands_.call(this->app_, TypeParam::kCommand, pack.publish());
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "El modpack usa «" + c.path + "» con un nombre demasiado largo para el disco.");
    for (const auto& request : this->server_.requests())  // no mod is downloaded
      EXPECT_FALSE(request.path.ends_with(".jar")) << request.target;
    const fs::path instances = this->data_.path() / "instances";
    const fs::path downloads = this->data_.path() / "downloads";
    EXPECT_TRUE(!fs::exists(downloads) || fs::is_empty(downloads));
    if (c.listed) {
      EXPECT_TRUE(!fs::exists(instances) || fs::is_empty(instances));
      EXPECT_TRUE(this->progress().empty());
    } else {
      // Like any failure once the instance exists: left not installed, with its error event.
      ASSERT_FALSE(this->progress().empty());
      EXPECT_EQ(this->progress().back().payload["error"], answer.value);
      EXPECT_EQ(Json::parse(test::slurp(this->instance() / "instance.json"))["installed"], false);
      EXPECT_TRUE(test::files_below(this->instance() / "mods").empty());
      fs::remove_all(instances);
    }
  }
}

TYPED_TEST(ModpackCases, AnOverrideOutsideTheInstanceIsRefusedBeforeItExists) {
  this->catalogue_.mod("a.jar", "a bytes");
  this->catalogue_.override_file("../escape.txt", "escape");

  const test::CommandAnswer answer = this->install();
  ASSERT_FALSE(answer.ok);
  EXPECT_FALSE(fs::exists(this->data_.path() / "instances") &&
               !fs::is_empty(this->data_.path() / "instances"));
  EXPECT_FALSE(fs::exists(this->data_.path() / "escape.txt"));
  EXPECT_FALSE(fs::exists(this->data_.path() / "instances/escape.txt"));
  EXPECT_TRUE(this->progress().empty());
}

}  // namespace quarn::test_modpack_cases
