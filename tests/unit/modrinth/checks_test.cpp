// The checks that stand between the page or the catalogue and a path or a request.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/percent.h"
#include "content/install_guard.h"
#include "content/loader_names.h"
#include "install/progress.h"
#include "modrinth/api.h"
#include "security/http_client.h"

namespace checks_test {

using namespace quarn;
using namespace quarn::content;
using namespace quarn::modrinth;

namespace {

// An id is exactly eight ASCII letters or digits.
TEST(ModrinthChecks, Ids) {
  for (const char* good : {"AABBCC11", "P7dR8mSH", "00000000"})
    EXPECT_TRUE(validate_modrinth_id(good).ok()) << good;
  // The list has one reason per entry: too short, too long, a hyphen within the right length, a
  // readable slug, nothing at all, a letter outside ASCII and a trailing space, which is not
  // trimmed away. The error repeats the input unchanged.
  for (const char* bad : {"AABBCC1", "AABBCC111", "AABB-C11", "fabric-api", "", "AABBCC1é", "AABBCC1 "}) {
    auto r = validate_modrinth_id(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), std::string("ID de Modrinth inválido: ") + bad);
  }
}

// Only the form is checked, not whether such a version exists, so "all" passes. Letters, digits,
// dots, hyphens and underscores appear among the accepted ones; spaces and slashes are refused.
TEST(ModrinthChecks, GameVersions) {
  for (const char* good : {"1.20.1", "24w14a", "1.21-pre1", "b1.7_3", "all"})
    EXPECT_TRUE(validate_minecraft_version(good).ok()) << good;
  for (const std::string& bad : {std::string(), std::string("1.20 1"), std::string("1.20/1"),
                                 std::string(41, '1'), std::string(" 1.20.1")}) {
    auto r = validate_minecraft_version(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "Versión de Minecraft inválida.");
  }
  // Forty characters is the last length that passes; the list above refuses 41.
  EXPECT_TRUE(validate_minecraft_version(std::string(40, '1')).ok());
}

TEST(ModrinthChecks, FilterValuesAndQueryPairs) {
  EXPECT_EQ(modrinth_filter_value("1.20.1"), R"(["1.20.1"])");
  // The value goes into a JSON array inside a query, so a quote, backslash or line feed must be
  // escaped here or it would break out of the text.
  EXPECT_EQ(modrinth_filter_value("a\"b\\c\n"), R"(["a\"b\\c\n"])");
  // Form encoding writes a space as +, so a real plus has to become %2B. The "é" is encoded as its
  // two UTF-8 bytes, and the pairs keep their order.
  EXPECT_EQ(form_urlencode({{"game_versions", R"(["1.20.1"])"}, {"q", "a b+é"}}),
            "game_versions=%5B%221.20.1%22%5D&q=a+b%2B%C3%A9");
}

// Case is ignored and the "-loader" ending is accepted for Fabric and Quilt. Vanilla is a loader
// value of its own, whereas "minecraft" and unknown names give none.
TEST(ModrinthChecks, LoaderNames) {
  using instances::Loader;
  const std::vector<std::pair<const char*, std::optional<Loader>>> cases = {
      {"fabric", Loader::Fabric},     {"Fabric-Loader", Loader::Fabric}, {"FORGE", Loader::Forge},
      {"neoforge", Loader::NeoForge}, {"quilt-loader", Loader::Quilt},   {"Vanilla", Loader::Vanilla},
      {"minecraft", std::nullopt},    {"paper", std::nullopt},           {"", std::nullopt}};
  for (const auto& [text, loader] : cases) EXPECT_EQ(parse_loader_name(text), loader) << text;
}

// The name and address checks of a version's file all come before any request, so a client that
// reaches nowhere shows them.
TEST(ModrinthChecks, FileChoiceAndNames) {
  auto client = security::build_http_client(5);
  ASSERT_TRUE(client.ok());
  auto version_with = [](std::vector<ModrinthFile> files) {
    ModrinthVersion v;
    v.id = "AAAAAAAA";
    v.project_id = "BBBBBBBB";
    v.files = std::move(files);
    return v;
  };
  // The default address is on a host that is not allowed, so a name that passes its checks ends in
  // the origin error and no request is made.
  auto file = [](std::string name, std::string url = "https://evil.example/x", bool primary = false) {
    return ModrinthFile{std::move(url), std::move(name), primary, {}};
  };

  EXPECT_EQ(download_modrinth_file(**client, version_with({}), ".jar").error(),
            "La versión de Modrinth no contiene archivos.");

  struct Case {
    std::string name;
    std::string extension;
    std::string error;
  };
  // The length limit is 240 bytes with the extension: 237 letters and ".jar" make 241 and are
  // refused, 236 make 240 and pass. "con" is a reserved device name on Windows, even with an
  // extension, and has its own message. Pack.ZIP passes for .zip, so the extension is compared
  // without regard to case.
  const std::vector<Case> cases = {
      {"mod..jar", ".jar", "Nombre de archivo inválido: mod..jar"},
      {"a:b.jar", ".jar", "Nombre de archivo inválido: a:b.jar"},
      {"dir/a.jar", ".jar", "Nombre de archivo inválido: dir/a.jar"},
      {"a\\b.jar", ".jar", "Nombre de archivo inválido: a\\b.jar"},
      {"a\tb.jar", ".jar", "Nombre de archivo inválido: a\tb.jar"},
      {"a?.jar", ".jar", "Nombre de archivo inválido: a?.jar"},
      {"pack.zip", ".jar", "Nombre de archivo inválido: pack.zip"},
      {"", ".jar", "Nombre de archivo inválido: "},
      {std::string(237, 'a') + ".jar", ".jar",
       "Nombre de archivo inválido: " + std::string(237, 'a') + ".jar"},
      {"con.jar", ".jar", "Nombre reservado de sistema rechazado: con.jar"},
      // Names that pass reach the address check: only the Modrinth CDN may serve them.
      {std::string(236, 'a') + ".jar", ".jar", "Origen remoto no autorizado: evil.example"},
      {"Pack.ZIP", ".zip", "Origen remoto no autorizado: evil.example"},
  };
  for (const auto& c : cases) {
    auto r = download_modrinth_file(**client, version_with({file(c.name)}), c.extension);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }

  // The primary file is taken wherever it stands; without one, the first.
  auto second_primary = version_with({file("bad..jar"), file("good.jar", "http://cdn.modrinth.com/x", true)});
  // The first file has a bad name, so an error about HTTPS proves that the second, marked primary,
  // was the one examined. It also shows that the right host does not make up for plain HTTP.
  EXPECT_EQ(download_modrinth_file(**client, second_primary, ".jar").error(),
            "Solo se permite HTTPS: http://cdn.modrinth.com/x");
  auto no_primary = version_with({file("first..jar"), file("second.jar")});
  // The error names first..jar, so the choice fell on the first file and did not move on to the
  // one with the good name.
  EXPECT_EQ(download_modrinth_file(**client, no_primary, ".jar").error(),
            "Nombre de archivo inválido: first..jar");
}

TEST(ContentGuard, OneInstallationPerInstance) {
  ContentState state;
  const instances::InstanceId id = *instances::InstanceId::check("0f8fad5b-d9cb-469f-a165-70867728950e");
  {
    // The guard holds the instance's mark for as long as it lives; the inner block exists so that
    // its end can be observed below.
    auto first = ContentInstallGuard::begin(state, id, kModrinthInstallBusy);
    ASSERT_TRUE(first.ok());
    auto second = ContentInstallGuard::begin(state, id, kModrinthInstallBusy);
    ASSERT_FALSE(second.ok());
    // The caller passes the busy text along with the attempt, so the refusal speaks for the
    // installation being started, not for the one already running.
    EXPECT_EQ(second.error(), "Ya hay otra instalación de contenido en curso en esta instancia.");
    // A CurseForge installation is refused with its own text, and another instance is free.
    EXPECT_EQ(begin_content_install(state, id, kCurseForgeInstallBusy).error(),
              "Ya hay otra instalación en curso en esta instancia.");
    auto other = ContentInstallGuard::begin(
        state, *instances::InstanceId::check("11111111-2222-4333-8444-555555555555"), kModrinthInstallBusy);
    EXPECT_TRUE(other.ok());
    // The refused attempts left the first one's mark in place.
    EXPECT_EQ(state.installing_instances.count(id.text()), 1u);
  }
  // All guards are gone here, the refused one included, and the marks of both instances went with
  // them.
  EXPECT_TRUE(state.installing_instances.empty());
  end_content_install(state, id);  // freeing a free instance does nothing
  // This mark is taken without a guard, so only end_content_install would free it.
  EXPECT_TRUE(begin_content_install(state, id, kModrinthInstallBusy).ok());
}

// A page that cannot take the event (the window is gone) never ends the installation.
TEST(ContentProgress, AnEventNobodyCanReceiveIsPassedOver) {
  // Throws from emit, the one call that matters here; the other overrides exist because the
  // interface requires them.
  struct ClosedPage : framework::AppHandle {
    void emit(std::string_view, const nlohmann::ordered_json&) override { throw std::runtime_error("gone"); }
    std::filesystem::path data_dir() const override { return {}; }
    Result<void> open_url(const std::string&) override { return {}; }
    Result<void> open_path(const std::filesystem::path&) override { return {}; }
  } page;
  // The exception has to stop inside the reporter: if it escaped from progress(), a closed window
  // would abort the installation that reports through it.
  EXPECT_NO_THROW(install::install_reporter(page, "id").progress({"Descargando", 5, 40}, 1, 2, {}, "a.jar"));
}

}  // namespace

}  // namespace checks_test
