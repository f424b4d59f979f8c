// The managed installation against the loopback mirror: the Adoptium query, the download with
// its redirects, caps and digest, the events, and a runtime that is replaced only by one that runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>

#include "integration/java/temurin_mirror.h"
#include "java/java.h"
#include "java/managed_install.h"
#include "platform/uuid.h"
#include "support/event_recorder.h"
#include "support/failing_flushes.h"
#include "support/scoped_locale.h"

namespace managed_install_test {

using namespace quarn;
using Json = nlohmann::json;
using test::FixtureResponse;
namespace fs = std::filesystem;

namespace {

class ManagedJava : public ::testing::Test {
 protected:
  // A skip here also skips the test's body, so the tests can use the asset without checking for
  // it.
  void SetUp() override {
    auto real = test::real_latest_asset(17);
    if (!real) GTEST_SKIP() << "real Adoptium fixtures (../shared/fixtures/real) are not here";
    asset = *real;
    app.set_network_overrides(server.network_overrides());
  }

  std::string release() const { return asset.at("release_name"); }
  std::string top() const { return release() + "-jre"; }
  std::string link() const { return asset["binary"]["package"]["link"]; }

  // Serves a stand-in runtime at the package's link and the answer naming it for image type jre.
  void offer(const std::string& package, std::size_t chunk = 64 * 1024) {
    // The order matters: serve_package writes the digest and size of these bytes into the asset,
    // and the API answer is a text copy of the asset made afterwards.
    test::serve_package(server, asset, package, chunk);
    test::serve_adoptium(server, 17, Json::array({asset}).dump());
  }
  void offer_java(const std::string& spec = "17", std::size_t filler = 0) {
    offer(test::runtime_package(top(), spec, std::nullopt, filler));
  }

  Result<java::JavaInstallation> install(std::uint32_t major = 17,
                                         const java::ManagedInstallLimits& limits = {}) {
    return java::install_managed_java_with(app, major, limits);
  }

  // The payloads in the order they were sent, which lets tests pick an event by its position: 0 is
  // the query, 1 the start of the download.
  std::vector<Json> events() const {
    std::vector<Json> out;
    for (const auto& e : app.events_named("java-install-progress")) out.push_back(e.payload);
    return out;
  }

  // The error code form gives an empty set when the folder does not exist yet, instead of
  // throwing.
  std::set<std::string> runtimes_folder() const {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / "runtimes", ec))
      out.insert(e.path().filename().string());
    return out;
  }

  // Counts by path alone, whatever the host or query; each comparison adds 0 or 1.
  std::size_t requests_to(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
  }

  // Declared before the recorder, which is built from its path: members are constructed in this
  // order.
  test::TempDir data;
  test::HttpsFixtureServer server;
  test::EventRecorder app{data.path()};
  // The test's own working copy. The server answers with text dumped from it earlier, so a change
  // here has no effect until serve_adoptium is called again.
  Json asset;
};

TEST_F(ManagedJava, InstallsThroughARedirectWithProgress) {
  // GitHub sends the download on to its object storage, as it does for release assets.
  auto package = test::runtime_package(top(), "17", std::nullopt, 1024 * 1024);
  const std::string storage = "https://objects.githubusercontent.com/github-production-release-asset/1?sig=x";
  // Digest and size are set by hand here because serve_package would put the bytes at the link
  // itself, where this test needs a redirect.
  asset["binary"]["package"]["checksum"] = security::sha256_hex(package);
  asset["binary"]["package"]["size"] = package.size();
  FixtureResponse body = FixtureResponse::text(package);
  // Small pieces let the download report its progress in many steps, which the loop over the
  // events needs.
  body.chunk_size = 16 * 1024;
  server.add("/github-production-release-asset/1", body, "", "objects.githubusercontent.com");
  server.add_redirect(test::host_and_path(link()).second, 302, storage);
  test::serve_adoptium(server, 17, Json::array({asset}).dump());

  auto r = install();
  ASSERT_TRUE(r.ok()) << r.error();
  const fs::path exe = data / "runtimes/java-17" / top() / "bin/java";
  EXPECT_EQ(r->path, exe.string());
  EXPECT_EQ(r->major_version, 17u);
  EXPECT_TRUE(r->managed);
  EXPECT_EQ(r->label, "Java 17 (Quarn Temurin)");
  struct stat st {};
  ASSERT_EQ(::stat(exe.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  // The package and every working folder are gone; the lock file of the major version stays.
  EXPECT_EQ(runtimes_folder(), (std::set<std::string>{"java-17", ".java-17.lock"}));

  // The API query has to come before any download, so it is the first request the server recorded.
  const auto query = server.requests().front();
  EXPECT_EQ(query.host, "api.adoptium.net");
  EXPECT_EQ(query.query,
            "architecture=" + std::string(java::kAdoptiumArch) + "&image_type=jre&os=linux&vendor=eclipse");
  EXPECT_EQ(query.header("Accept"), "application/json");

  const auto seen = events();
  // Six are the query, the start of the download, at least two progress steps, the extraction and
  // the end. The assertion also guards the indexing below.
  ASSERT_GE(seen.size(), 6u);
  EXPECT_EQ(
      seen[0].dump(),
      R"({"error":null,"javaPath":null,"majorVersion":17,"percent":5,"phase":"Consultando Eclipse Temurin Java 17...","status":"installing"})");
  // A parsed Json object sorts its keys, so the check above cannot see their order. The raw text
  // shows the order in which they are really sent.
  EXPECT_EQ(
      app.events_named("java-install-progress")[0].payload_text,
      R"({"majorVersion":17,"status":"installing","phase":"Consultando Eclipse Temurin Java 17...","percent":5,"javaPath":null,"error":null})");
  EXPECT_EQ(seen[1]["phase"], "Descargando " + release() + "...");
  EXPECT_EQ(seen[1]["percent"], 12);
  int last = 12;
  // Leaves out the first two events (5 and 12) and the last two (84 and 100). Each step in between
  // must rise by at least 2 and stay at or under 80, so the first is 14 or more and there can be
  // at most (80 - 12) / 2 = 34.
  for (std::size_t i = 2; i + 2 < seen.size(); ++i) {
    const int percent = seen[i]["percent"];
    EXPECT_GE(percent, last + 2);
    EXPECT_LE(percent, 80);
    EXPECT_TRUE(seen[i]["phase"].get<std::string>().starts_with("Descargando Java 17 (")) << seen[i];
    last = percent;
  }
  // The download must end exactly at 80, not merely below it, before extraction takes over at 84.
  EXPECT_EQ(last, 80);
  EXPECT_EQ(seen[seen.size() - 2]["phase"], "Extrayendo Java 17 en Quarn...");
  EXPECT_EQ(seen[seen.size() - 2]["percent"], 84);
  // The error is present as null rather than left out; comparing whole objects checks that too.
  const Json done = {
      {"majorVersion", 17}, {"status", "installed"},    {"phase", "Java 17 instalado y listo para jugar"},
      {"percent", 100},     {"javaPath", exe.string()}, {"error", nullptr}};
  EXPECT_EQ(seen.back(), done);

  // The scan finds it again, as a managed runtime.
  auto status = java::scan_java_installations(app);
  ASSERT_TRUE(status.ok());
  const auto& found = status->installations;
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const java::JavaInstallation& i) {
    return i.path == exe.string() && i.managed && i.major_version == 17;
  }));
}

// The package is a file body: served at 64 KiB/s for longer than the whole-request bound (2 s
// here, 180 s in the product), it arrives and is installed.
TEST_F(ManagedJava, APackageThatKeepsMovingIsNotCutShort) {
  auto overrides = server.network_overrides();
  // The two bounds are set apart on purpose: the body takes longer than the 2 s total, but its
  // pauses of 0.125 s stay well under the 1 s stall limit.
  overrides.total_timeout_seconds = 2;
  overrides.stall_seconds = 1;
  app.set_network_overrides(overrides);
  // The filler does not compress, so the package stays at 160 KiB or more: at least 20 pieces of 8
  // KiB.
  const std::string package = test::runtime_package(top(), "17", std::nullopt, 160 * 1024);
  // Called for the digest and size it writes into the asset. The response it adds is replaced
  // below by the paced one at the same host and path.
  test::serve_package(server, asset, package);
  FixtureResponse paced = FixtureResponse::text(package);
  paced.chunk_size = 8 * 1024;  // one piece every 125 ms: about 2.5 s
  paced.delay_between_chunks = std::chrono::milliseconds(125);
  const auto [host, path] = test::host_and_path(link());
  server.add(path, paced, "", host);
  test::serve_adoptium(server, 17, Json::array({asset}).dump());

  auto r = install();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->major_version, 17u);
}

TEST_F(ManagedJava, DownloadFiguresReadTheSameUnderAnyLocale) {
  // The window applies the user's locale to the whole process; a Spanish one writes decimal commas.
  test::ScopedLocale comma(test::kCommaLocale);
  // Without this check a missing locale would leave the decimal point in place, and the test would
  // pass without testing anything.
  ASSERT_TRUE(comma.applied()) << test::kCommaLocale << " is missing; scripts/install-deps generates it";
  offer(test::runtime_package(top(), "17", std::nullopt, 3 * 1024 * 1024), 16 * 1024);
  auto r = install();
  ASSERT_TRUE(r.ok()) << r.error();

  // Both figures must have a point and one decimal, as in "1.5 / 3.0 MB"; "1,5" does not match.
  const std::regex figures(R"(Descargando Java 17 \(\d+\.\d / \d+\.\d MB\))");
  std::size_t seen = 0;
  for (const Json& e : events()) {
    const std::string phase = e["phase"];
    // Passes over the phases without figures, such as the query, the start of the download and the
    // extraction.
    if (!phase.starts_with("Descargando Java 17 (")) continue;
    ++seen;
    EXPECT_TRUE(std::regex_match(phase, figures)) << phase;
  }
  // Proves the loop had figures to check: were the phase reworded, no event would match and the
  // loop would pass empty.
  EXPECT_GT(seen, 10u);
}

TEST_F(ManagedJava, PackageChoiceFallsBackToTheJdk) {
  Json jdk_asset = asset;
  // A name of its own shows in the download phase which asset was chosen.
  jdk_asset["release_name"] = "jdk-from-jdk-query";
  const auto package = test::runtime_package(top(), "17", "\"17.0.20.1\"");
  test::serve_package(server, jdk_asset, package);
  const std::string jdk_answer = Json::array({jdk_asset}).dump();
  const Json no_package = {{"release_name", "x"}, {"binary", {{"package", nullptr}}}};
  const std::optional<std::string> jre_answers[] = {
      std::nullopt,                                 // 404
      "[]",                                         // nothing offered
      R"([{"release_name":"x"}])",                  // an asset without a binary
      Json::array({no_package, jdk_asset}).dump(),  // only the first asset counts
  };
  for (const auto& jre : jre_answers) {
    // Drops the previous round's events, so that index 1 below is this round's start of the
    // download.
    app.clear();
    test::serve_adoptium(server, 17, jre, jdk_answer);
    auto r = install();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(events()[1]["phase"], "Descargando jdk-from-jdk-query...") << jre.value_or("404");
  }

  app.clear();
  // With both image types empty there is nothing left to fall back to, and the error names the
  // platform.
  test::serve_adoptium(server, 17, "[]", "[]");
  const std::string none =
      "No se encontró paquete oficial de Java 17 para linux/" + std::string(java::kAdoptiumArch) + ".";
  EXPECT_EQ(install().error(), none);
  // On failure the percent goes back to 0, and the same message stands in both phase and error.
  const Json failed = {{"majorVersion", 17}, {"status", "error"},   {"phase", none},
                       {"percent", 0},       {"javaPath", nullptr}, {"error", none}};
  EXPECT_EQ(events().back(), failed);
}

// The major version is checked first: 11 is a real Java version but not one that is managed, and
// it is refused just as 0 and 22 are. No event is sent and no request leaves.
TEST_F(ManagedJava, RefusedBeforeAnyWork) {
  for (std::uint32_t major : {0u, 11u, 22u})
    EXPECT_EQ(install(major).error(), "Solo se admite instalación automática de Java 8, 17 o 21.");
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ManagedJava, AdoptiumAnswerFaults) {
  const std::pair<FixtureResponse, std::string> cases[] = {
      {FixtureResponse::json("{}"),
       "Respuesta de Adoptium inválida: invalid type: map, expected a sequence at line 1 column 1"},
      {FixtureResponse::json(R"([{"release_name":"a","release_name":"b"}])"),
       "Respuesta de Adoptium inválida: duplicate field `release_name`"},
      {FixtureResponse::json(R"([{"release_name":null}])"),
       "Respuesta de Adoptium inválida: invalid type: null, expected a string"},
      {FixtureResponse::json(R"([{"binary":{"package":{"name":"a.tar.gz"}}}])"),
       "Respuesta de Adoptium inválida: missing field `link`"},
  };
  for (const auto& [response, text] : cases) {
    // Each round puts its answer at the same address, in place of the one before.
    server.add("/v3/assets/latest/17/hotspot", response);
    auto r = install();
    ASSERT_FALSE(r.ok());
    // Compares the start only, since a parse error may go on with the position in the text.
    EXPECT_TRUE(r.error().starts_with(text)) << r.error();
  }
  FixtureResponse huge;
  huge.framing = FixtureResponse::Framing::FalseLength;
  // Declares 16,777,217 bytes, one over the cap, without the test having to build a body of that
  // size.
  huge.declared_length = 16 * 1024 * 1024 + 1;
  server.add("/v3/assets/latest/17/hotspot", huge);
  EXPECT_EQ(install().error(), "Respuesta de Adoptium inválida: la respuesta supera los 16 MiB.");
}

TEST_F(ManagedJava, RedirectChain) {
  const auto package = test::runtime_package(top(), "17", "\"17.0.20.1\"");
  const auto [link_host, link_path] = test::host_and_path(link());
  // `hops` redirects lead from the package link to the bytes, or the last hop goes to `last`.
  auto chain = [&](int hops, const std::optional<std::string>& last = std::nullopt) {
    asset["binary"]["package"]["checksum"] = security::sha256_hex(package);
    test::serve_adoptium(server, 17, Json::array({asset}).dump());
    std::string from = link_path;
    for (int i = 1; i <= hops; ++i) {
      const std::string to = "/hop/" + std::to_string(hops) + "/" + std::to_string(i);
      const std::string target =
          (i == hops && last) ? *last : "https://release-assets.githubusercontent.com" + to;
      // Odd hops answer 302 and even ones 307, so both kinds are followed within one chain.
      FixtureResponse redirect = FixtureResponse::status_only(i % 2 ? 302 : 307);
      redirect.headers.push_back({"Location", target});
      // Only the first redirect answers on the link's host; later ones answer on the host that the
      // previous Location named.
      server.add(from, redirect, "", i == 1 ? link_host : "release-assets.githubusercontent.com");
      from = to;
    }
    server.add(from, FixtureResponse::text(package), "",
               hops ? "release-assets.githubusercontent.com" : link_host);
    return install();
  };
  // Four redirects are the most that are followed; the fifth is refused even though the bytes wait
  // behind it.
  EXPECT_TRUE(chain(4).ok());
  EXPECT_EQ(chain(5).error(), "Demasiadas redirecciones descargando Java.");
  // A relative Location is read against the address that answered.
  auto relative = chain(2, "/hop/2/2");
  EXPECT_TRUE(relative.ok()) << relative.error();
  // A redirect target is held to the list of allowed hosts, so a permitted link cannot lead
  // elsewhere.
  EXPECT_EQ(chain(1, "https://example.com/x").error(), "Origen remoto no autorizado: example.com");
  // Here the host is an allowed one, so it is the plain http scheme alone that is refused.
  EXPECT_EQ(chain(1, "http://github.com/x").error(), "Solo se permite HTTPS: http://github.com/x");

  server.add(link_path, FixtureResponse::status_only(302), "", link_host);  // no Location
  EXPECT_EQ(install().error(), "Redirección sin destino descargando Java.");
  server.add(link_path, FixtureResponse::status_only(404), "", link_host);
  EXPECT_EQ(install().error(), "El servidor devolvió HTTP 404 Not Found al descargar Java 17.");
  // The runtime is the one from the chains that succeeded; the failures after them neither removed
  // it nor left working files.
  EXPECT_EQ(runtimes_folder(), (std::set<std::string>{"java-17", ".java-17.lock"}));
}

TEST_F(ManagedJava, SizeCaps) {
  const auto [host, path] = test::host_and_path(link());
  test::serve_adoptium(server, 17, Json::array({asset}).dump());
  // Sends a ten-byte body under a declared length of the caller's choice, so the cap can be tested
  // at its edge without a 250 MB package.
  auto falsely_sized = [&](std::uint64_t declared) {
    FixtureResponse r = FixtureResponse::text("short body");
    r.framing = FixtureResponse::Framing::FalseLength;
    r.declared_length = declared;
    server.add(path, r, "", host);
    return install();
  };
  // The cap is 250 * 1024 * 1024 = 262,144,000 bytes, and this is one byte more.
  EXPECT_EQ(falsely_sized(262'144'001).error(),
            "El archivo de Java supera el tamaño máximo permitido (250 MB).");
  // Exactly the cap passes the check; this body then ends early.
  EXPECT_TRUE(falsely_sized(262'144'000).error().starts_with("Error de red descargando Java: "));

  // Without a declared length the package's own size is the expected one.
  server.add_chunked(path, std::string(4096, 'x'), 512);
  asset["binary"]["package"]["size"] = 262'144'001;
  test::serve_adoptium(server, 17, Json::array({asset}).dump());
  EXPECT_EQ(install().error(), "El archivo de Java supera el tamaño máximo permitido (250 MB).");

  // A body that runs past the cap stops there and leaves no file.
  asset["binary"]["package"]["size"] = 0;
  test::serve_adoptium(server, 17, Json::array({asset}).dump());
  java::ManagedInstallLimits small;
  // With the size at 0 nothing is refused up front, so the count of received bytes has to stop the
  // 4096-byte body at 2048. The message says 250 MB whatever limit is passed.
  small.max_package_bytes = 2048;
  EXPECT_EQ(install(17, small).error(), "La descarga de Java superó los 250 MB.");
  // No installation in this test succeeded, so there is no java-17 folder, just the lock.
  EXPECT_EQ(runtimes_folder(), (std::set<std::string>{".java-17.lock"}));
}

TEST_F(ManagedJava, ChecksumIsRequiredAndCompared) {
  const auto package = test::runtime_package(top(), "17", "\"17.0.20.1\"");
  test::serve_package(server, asset, package);
  const std::string good = asset["binary"]["package"]["checksum"];
  const std::string mismatch = "El hash SHA-256 de Java no coincide. Descarga cancelada por seguridad.";
  const std::string unpublished = "No se publicó el hash SHA-256 de Java. Descarga cancelada por seguridad.";
  std::string upper = good;
  // The cast to unsigned char is required by toupper, whose behaviour is undefined for negative
  // values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string wrong = good;
  // Changes one digit and is sure to differ: a leading 0 becomes 1, anything else becomes 0.
  wrong[0] = wrong[0] == '0' ? '1' : '0';

  // No error text means the install must succeed: letter case and surrounding spaces do not count.
  // One wrong digit, or 63 digits instead of 64, is a mismatch, while an empty or blank digest
  // counts as not published.
  const std::pair<Json, std::optional<std::string>> cases[] = {
      {" " + upper + " ", std::nullopt},
      {wrong, mismatch},
      {good.substr(1), mismatch},
      {"", unpublished},
      {"   ", unpublished},
      {nullptr, unpublished},  // absent
  };
  for (const auto& [checksum, error] : cases) {
    app.clear();
    // The request count at the end of the loop is for this round alone.
    server.clear_requests();
    // Works on a copy, so the asset keeps the right digest for the rounds that follow.
    Json offered = asset;
    if (checksum.is_null())
      offered["binary"]["package"].erase("checksum");
    else
      offered["binary"]["package"]["checksum"] = checksum;
    test::serve_adoptium(server, 17, Json::array({offered}).dump());
    auto r = install();
    if (!error) {
      EXPECT_TRUE(r.ok()) << r.error();
      continue;
    }
    EXPECT_EQ(r.error(), *error) << checksum;
    EXPECT_EQ(events().back()["status"], "error");
    EXPECT_EQ(events().back()["error"], *error);
    // Without a digest to compare, nothing is even downloaded.
    const bool blank =
        !checksum.is_string() || checksum.get<std::string>().find_first_not_of(' ') == std::string::npos;
    // A wrong digest shows only after the package has arrived, hence one request; a blank one
    // stops the installation before the download.
    EXPECT_EQ(requests_to(test::host_and_path(link()).second), blank ? 0u : 1u) << checksum;
  }
}

TEST_F(ManagedJava, FailedReinstallKeepsTheRuntimeThatWorked) {
  offer(test::runtime_package(top(), "17", "\"17.0.20.1\""));
  auto first = install();
  ASSERT_TRUE(first.ok()) << first.error();
  // The bytes are kept because the path alone would not show that a failed attempt had replaced
  // the file.
  const std::string working = test::read_bytes(first->path);

  // A package without bin/java, then one whose java answers nothing.
  offer(test::runtime_package("other-top", "17", std::nullopt, 0, false));
  EXPECT_EQ(install().error(), "Se extrajo Java 17, pero no se encontró el ejecutable bin/java.");
  // The file is there this time but reports no version, so the installation gets past the search
  // for bin/java and fails at the probe.
  offer(test::runtime_package("other-top", "", std::nullopt));
  EXPECT_EQ(install().error(), "No se pudo detectar la versión de Java instalada.");
  // One the disk cannot keep never takes the runtime's name.
  offer(test::runtime_package("other-top", "17", "\"17.0.21\""));
  {
    // Kept inside its own block so that the failure ends there; the later install in this test has
    // to reach the disk.
    const test::FailingFlushes failing(platform::FlushKind::Disk);
    EXPECT_EQ(
        install().error(),
        "No se pudieron guardar en el disco los archivos de Java 17: error de lectura o escritura del disco");
  }
  // After three failures of different kinds the first runtime is unchanged, still runs, and has no
  // working folders beside it.
  EXPECT_EQ(test::read_bytes(first->path), working);
  EXPECT_EQ(java::probe_java_major(first->path).value(), 17u);
  EXPECT_EQ(runtimes_folder(), (std::set<std::string>{"java-17", ".java-17.lock"}));

  // What a killed installation left beside the runtime goes with the next one.
  fs::create_directories(data / "runtimes/java-17.00000000-0000-4000-8000-000000000000.new/x");
  // The unnamed stream is closed at the end of this statement, so the text is on file before the
  // next installation starts.
  std::ofstream(data / "runtimes/temurin-17.00000000-0000-4000-8000-000000000001.part") << "partial";
  // A newer build replaces the runtime; the probe's major names it, the events keep the one asked for.
  offer(test::runtime_package("jdk-21-in-17", "21", "\"21.0.2\""));
  auto second = install();
  ASSERT_TRUE(second.ok()) << second.error();
  // The folder stays java-17, after the version asked for, although the runtime inside it reports
  // 21.
  EXPECT_EQ(second->path, (data / "runtimes/java-17/jdk-21-in-17/bin/java").string());
  EXPECT_EQ(second->major_version, 21u);
  EXPECT_EQ(second->label, "Java 21 (Quarn Temurin)");
  EXPECT_EQ(events().back()["majorVersion"], 17);
  EXPECT_EQ(events().back()["phase"], "Java 21 instalado y listo para jugar");
  // The whole folder is replaced, not merged: the old release's top folder is gone with its java.
  EXPECT_FALSE(fs::exists(first->path));
  EXPECT_EQ(runtimes_folder(), (std::set<std::string>{"java-17", ".java-17.lock"}));
}

// Where the major version's lock cannot be had (here a folder stands in its place), the
// installation goes on as it would without one, says so on standard error, and leaves the
// working folders beside the runtime alone, since another installation may be writing them.
TEST_F(ManagedJava, WithoutItsLockTheInstallationGoesOnAndSaysSo) {
  offer_java();
  const std::string other = "java-17.00000000-0000-4000-8000-000000000000.new";
  // A directory cannot be opened for writing as a lock file, so taking the lock fails even for a
  // user with full rights.
  fs::create_directories(data / "runtimes/.java-17.lock");
  fs::create_directories(data / "runtimes" / other);
  testing::internal::CaptureStderr();
  auto r = install();
  // The capture ends before the first assertion, so a failing check cannot leave standard error
  // redirected.
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(logged.find("Quarn Launcher: Java 17 se instala sin su bloqueo: "), std::string::npos) << logged;
  // The other folder has the same kind of name as the leftover that an installation holding the
  // lock clears away. Here it must still be there, while this installation's own working files are
  // gone.
  EXPECT_EQ(runtimes_folder(), (std::set<std::string>{"java-17", ".java-17.lock", other}));
}

}  // namespace

}  // namespace managed_install_test
