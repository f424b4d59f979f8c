// The API reads and CDN downloads against the loopback mirror under CurseForge's real host names:
// the key goes only to the API, statuses and redirects are judged by hand, and bodies stop at
// their caps while they stream.
#include <gtest/gtest.h>

#include <fstream>

#include "curseforge/api.h"
#include "security/digest.h"
#include "support/https_fixture_server.h"
#include "support/temp_dir.h"

namespace api_test {

using namespace quarn;
using namespace quarn::curseforge;
using test::FixtureResponse;

namespace {

constexpr const char* kKey = "$2a$10$test-key-of-the-loopback-mirror";
const std::string kApi = "api.curseforge.com";
const std::string kEdge = "edge.forgecdn.net";
// A well-formed digest for downloads that fail before their body is judged.
const std::string kAnySha1 = security::sha1_hex("");

// Gives each test a client whose connections go to the loopback server while the URLs keep their
// real host names. The client is built from the address of overrides_, which is declared before it
// and so outlives the fixture's hold on the client.
class CurseForgeApi : public ::testing::Test {
 protected:
  void SetUp() override {
    overrides_ = server_.network_overrides();
    auto client = security::build_http_client(30, &overrides_);
    ASSERT_TRUE(client.ok()) << client.error();
    client_ = *client;
  }
  // The base already ends in /v1, so "/mods/1" here is the route "/v1/mods/1" on the server.
  std::string api(const std::string& path) const { return std::string(CURSEFORGE_API_BASE) + path; }

  test::HttpsFixtureServer server_;
  framework::NetworkOverrides overrides_;
  std::shared_ptr<security::HttpClient> client_;
};

// Both calls share one client, so the key has to be attached to the single API request; set on the
// client, it would travel to the CDN as well.
TEST_F(CurseForgeApi, ProjectReadSendsTheKeyAndFileDownloadsDoNot) {
  server_.add("/v1/mods/238222", FixtureResponse::json(R"({"data":{"id":238222,"name":"JEI","classId":6}})"));
  server_.add("/files/1/2/jei.jar", FixtureResponse::text("jar bytes"), "", kEdge);

  auto mod = fetch_cf_project(*client_, kKey, api("/mods/238222"));
  ASSERT_TRUE(mod.ok()) << mod.error();
  EXPECT_EQ(mod->name, "JEI");
  // The digest is computed from the very text the mirror serves, so the download passes its check.
  auto bytes = download_cf_cdn_file(*client_, "https://edge.forgecdn.net/files/1/2/jei.jar",
                                    security::sha1_hex("jar bytes"));
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, "jar bytes");

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].host, kApi);
  EXPECT_EQ(requests[0].header("x-api-key"), kKey);
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[1].host, kEdge);
  // Tests that the header is absent, not merely different.
  EXPECT_FALSE(requests[1].header("x-api-key"));
}

// A 403 has its own message about the key, while other failures quote the status with its reason
// phrase; 599 has no standard phrase. A 200 reply can fail too: in {"data":{"id":5}} the sixteenth
// character closes the inner object, which is where the missing name is noticed.
TEST_F(CurseForgeApi, StatusesOfTheApi) {
  server_.add_status("/v1/mods/1", 403, R"({"error":"forbidden"})");
  server_.add_status("/v1/mods/2", 404);
  // Points at the route that answers 403, so following it would show up as the message about the
  // key instead of the 302.
  server_.add_redirect("/v1/mods/3", 302, "https://api.curseforge.com/v1/mods/1");
  server_.add_status("/v1/mods/4", 599);
  server_.add("/v1/mods/5", FixtureResponse::json(R"({"data":{"id":5}})"));

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/mods/1", "CurseForge rechazó la API Key (HTTP 403). Verifica tu clave en Ajustes."},
      {"/mods/2", "CurseForge devolvió HTTP 404 Not Found."},
      {"/mods/3", "CurseForge devolvió HTTP 302 Found."},
      {"/mods/4", "CurseForge devolvió HTTP 599 <unknown status code>."},
      {"/mods/5", "JSON de CurseForge inválido: missing field `name` at line 1 column 16"},
  };
  for (const auto& [path, text] : cases) {
    auto mod = fetch_cf_project(*client_, kKey, api(path));
    ASSERT_FALSE(mod.ok()) << path;
    EXPECT_EQ(mod.error(), text);
  }
  // The redirect was not followed: one request per call.
  EXPECT_EQ(server_.request_count(), cases.size());

  auto off_list = fetch_cf_project(*client_, kKey, "https://edge.forgecdn.net/v1/mods/1");
  EXPECT_EQ(off_list.error(), "Origen remoto no autorizado: edge.forgecdn.net");
  // The host is refused before a connection is made, so the count has not moved from five.
  EXPECT_EQ(server_.request_count(), cases.size());
}

TEST_F(CurseForgeApi, ApiBodiesStopAtTheirCap) {
  // Exactly 16 MiB of JSON is read; one byte more, sent in chunks without a length, is refused.
  const std::string head = R"({"data":{"id":1,"name":"A","summary":")";
  const std::string tail = R"("}})";
  // Head, filler and tail add up to the cap exactly. The filler sits inside the summary string, so
  // the body stays valid JSON at any size.
  std::string exact = head + std::string(kApiMaxBytes - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(exact.size(), kApiMaxBytes);
  std::string over = head + std::string(kApiMaxBytes + 1 - head.size() - tail.size(), 'x') + tail;
  server_.add_body("/v1/mods/1", exact, "application/json");
  // In pieces of 256 KiB the first 64 chunks make up the 16 MiB and the extra byte comes in the
  // last one. With no length declared, only a count kept while reading can notice it.
  server_.add_chunked("/v1/mods/2", over, 256 * 1024);

  auto read = fetch_cf_project(*client_, kKey, api("/mods/1"));
  ASSERT_TRUE(read.ok()) << read.error();
  // The summary has the full length of the filler, so nothing was cut off at the cap.
  EXPECT_EQ(read->summary.size(), kApiMaxBytes - head.size() - tail.size());
  auto refused = fetch_cf_project(*client_, kKey, api("/mods/2"));
  EXPECT_EQ(refused.error(), "Respuesta de CurseForge demasiado grande.");
}

// Two redirects are allowed and a third is an error. Each target is checked against the permitted
// hosts before it is requested.
TEST_F(CurseForgeApi, CdnRedirectsAreFollowedByHandWithinTheLimit) {
  server_.add_redirect("/a", 302, "https://mediafilez.forgecdn.net/b");
  server_.add_redirect("/b", 301, "https://media.forgecdn.net/c");
  // The path /c is served under two hosts: this one ends the chain from /a, the other is the
  // target of the relative redirect.
  server_.add("/c", FixtureResponse::text("file"), "", "media.forgecdn.net");
  server_.add_redirect("/d", 307, "https://edge.forgecdn.net/a");
  server_.add_redirect("/off", 302, "https://evil.example/file.jar");
  server_.add_redirect("/relative", 302, "c");  // read against edge.forgecdn.net/relative
  server_.add("/c", FixtureResponse::text("file"), "", "edge.forgecdn.net");
  server_.add("/nolocation", FixtureResponse::status_only(302));
  server_.add_status("/gone", 410);

  auto two_redirects =
      download_cf_cdn_file(*client_, "https://edge.forgecdn.net/a", security::sha1_hex("file"));
  ASSERT_TRUE(two_redirects.ok()) << two_redirects.error();
  EXPECT_EQ(*two_redirects, "file");
  // One request each for /a, /b and /c.
  EXPECT_EQ(server_.request_count(), 3u);

  server_.clear_requests();
  // Goes /d to /a to /b, and the redirect answered by /b is the third. It is refused without
  // asking for /c, hence three requests and not four.
  auto three = download_cf_cdn_file(*client_, "https://edge.forgecdn.net/d", kAnySha1);
  EXPECT_EQ(three.error(), "Demasiadas redirecciones descargando desde CurseForge CDN.");
  EXPECT_EQ(server_.request_count(), 3u);

  server_.clear_requests();
  EXPECT_EQ(download_cf_cdn_file(*client_, "https://edge.forgecdn.net/off", kAnySha1).error(),
            "Origen remoto no autorizado: evil.example");
  // A Location of "c" replaces the last part of the path, giving /c on the same host.
  auto relative =
      download_cf_cdn_file(*client_, "https://edge.forgecdn.net/relative", security::sha1_hex("file"));
  ASSERT_TRUE(relative.ok()) << relative.error();
  EXPECT_EQ(server_.requests().back().host, "edge.forgecdn.net");
  EXPECT_EQ(server_.requests().back().path, "/c");
  EXPECT_EQ(download_cf_cdn_file(*client_, "https://edge.forgecdn.net/nolocation", kAnySha1).error(),
            "Redirección sin destino en CurseForge CDN.");
  EXPECT_EQ(download_cf_cdn_file(*client_, "https://edge.forgecdn.net/gone", kAnySha1).error(),
            "CurseForge CDN devolvió HTTP 410 Gone al descargar archivo.");
  // No request ever left for the refused addresses.
  for (const auto& request : server_.requests()) EXPECT_NE(request.host, "evil.example");
  // One request for /off, two for /relative with its target, and one each for /nolocation and
  // /gone.
  EXPECT_EQ(server_.request_count(), 5u);
}

// The cap is enforced twice, and the two messages tell which check spoke: one for a size declared
// too large, one for a body that grows past the limit while it is read.
TEST_F(CurseForgeApi, CdnFilesStopAtTheirCap) {
  // Declares 300,000,000 bytes, more than the 268,435,456 of the cap, and has no body to send. The
  // refusal must come from the header alone.
  server_.add_false_length("/declared", 300'000'000, "");
  // One byte over the cap, chunked without a length; a sparse file keeps the disk untouched.
  test::TempDir dir;
  const auto big = dir / "big.bin";
  // Creates the empty file first, because resize_file works only on a file that exists.
  std::ofstream(big).close();
  std::filesystem::resize_file(big, kCdnMaxBytes + 1);
  FixtureResponse chunked;
  chunked.file = big;
  chunked.framing = FixtureResponse::Framing::Chunked;
  // Chunks of 1 MiB: 256 of them reach the cap and the last byte goes over it.
  chunked.chunk_size = 1024 * 1024;
  server_.add("/chunked", chunked);

  EXPECT_EQ(download_cf_cdn_file(*client_, "https://edge.forgecdn.net/declared", kAnySha1).error(),
            "El archivo de CurseForge supera los 256 MB.");
  // 256 MiB through loopback TLS can take longer than a request's usual 30 s on a busy machine.
  auto patient = security::build_http_client(600, &overrides_);
  ASSERT_TRUE(patient.ok()) << patient.error();
  EXPECT_EQ(download_cf_cdn_file(**patient, "https://edge.forgecdn.net/chunked", kAnySha1).error(),
            "El archivo de CurseForge excedió el límite de 256 MB.");
}

}  // namespace

}  // namespace api_test
