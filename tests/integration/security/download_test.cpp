// The verified download against the loopback HTTPS server: every failure leaves the destination
// as it was and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include "security/digest.h"
#include "security/fetch.h"
#include "support/https_fixture_server.h"
#include "support/temp_dir.h"

namespace download_test {

using namespace quarn;
using namespace quarn::security;
using test::HttpsFixtureServer;
namespace fs = std::filesystem;

namespace {

// Runs download_verified_file end to end against a local HTTPS server that the client's network
// overrides reach under a public host name. A test registers responses on the server, calls
// download() and then compares the exact error text, the destination's bytes, leftover .part files
// and the server's counters. The counters are what show whether a refusal or a reuse happened
// before the network was touched. Server, client and directory belong to the fixture, so counts
// start at zero in each test but accumulate within one.
constexpr std::string_view kHost = "libraries.minecraft.net";
constexpr std::array<std::string_view, 1> kHosts = {kHost};
const std::string kBody = "the real library bytes";
// Must stay below kBody: namespace-scope objects in one file are initialised in order, and the
// digest is computed from that string at start-up.
const std::string kSha1 = sha1_hex(kBody);

std::string url(std::string_view path) {
  return HttpsFixtureServer::url(kHost, path);
}

// A file that cannot be opened reads as an empty string, so tests about empty or absent files also
// ask fs::exists.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// next line runs. Existing content is truncated; parent directories are not created.
void write(const fs::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary) << s;
}

// Searches recursively because the temporary file sits beside the destination, which may be
// several levels down. A missing directory counts as no files, where the iterator would throw.
std::vector<std::string> part_files(const fs::path& dir) {
  std::vector<std::string> found;
  if (!fs::exists(dir)) return found;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().extension() == ".part") found.push_back(e.path().string());
  return found;
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto overrides = server.network_overrides();
    auto c = build_http_client(30, &overrides);
    ASSERT_TRUE(c.ok()) << c.error();
    client = *c;
    server.add_body("/lib.jar", kBody);
  }
  // The label is "lib.jar" whatever path is requested, which is why every expected message names
  // lib.jar, even for /gone.jar. The default cap is 1 MiB; larger bodies must pass their own.
  Result<void> download(const std::string& path, const fs::path& dest, const std::string& sha1,
                        std::uint64_t max = 1 << 20, const HttpClient* with = nullptr) {
    return download_verified_file(with ? *with : *client, url(path), kHosts, dest, sha1, "lib.jar", max);
  }
  // Declared before the client so that it is destroyed after it.
  HttpsFixtureServer server;
  std::shared_ptr<HttpClient> client;
  test::TempDir dir;
};

TEST_F(DownloadTest, WritesTheVerifiedFileCreatingItsDirectory) {
  const fs::path dest = dir / "libraries/a/b/lib.jar";
  auto r = download("/lib.jar", dest, kSha1);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read(dest), kBody);
  EXPECT_TRUE(part_files(dir.path()).empty());
}

TEST_F(DownloadTest, ExpectedDigestIsCheckedBeforeAnythingElseButTheAddress) {
  const std::string upper = [] {
    std::string s = kSha1;
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }();
  const fs::path dest = dir / "sub/lib.jar";
  // The last three values are 40 characters long, like a real digest, so a length check alone
  // would let them through; the first three have 0, 39 and 41.
  for (const std::string& bad : {std::string(), kSha1.substr(1), kSha1 + "0", " " + kSha1.substr(1),
                                 kSha1.substr(1) + " ", "sha1:" + kSha1.substr(5)}) {
    auto r = download("/lib.jar", dest, bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "Se rechaza archivo sin SHA-1 verificable: lib.jar") << bad;
  }
  // A refused address wins over a malformed digest.
  auto r = download_verified_file(*client, "https://evil.example/lib.jar", kHosts, dest, "", "lib.jar", 100);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Origen remoto no autorizado: evil.example");
  // Has to come before the successful download below, which does reach the server. The zero covers
  // all six malformed digests and the refused address.
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(server.connection_count(), 0u);
  EXPECT_FALSE(fs::exists(dir / "sub"));

  ASSERT_TRUE(download("/lib.jar", dest, upper).ok());
  EXPECT_EQ(read(dest), kBody);
}

TEST_F(DownloadTest, ReusesAnIntactDestinationWithoutAnyRequest) {
  const fs::path dest = dir / "lib.jar";
  write(dest, kBody);
  auto r = download("/lib.jar", dest, kSha1);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(server.connection_count(), 0u);
  EXPECT_EQ(read(dest), kBody);
}

TEST_F(DownloadTest, ReplacesADifferentDestinationOnlyWithAVerifiedFile) {
  const fs::path dest = dir / "lib.jar";
  write(dest, "old and different");
  server.add_status("/gone.jar", 404);
  auto r = download("/gone.jar", dest, kSha1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "HTTP 404 Not Found descargando lib.jar");
  EXPECT_EQ(read(dest), "old and different");

  ASSERT_TRUE(download("/lib.jar", dest, kSha1).ok());
  EXPECT_EQ(read(dest), kBody);
  // One request for the 404 and one for the good file: the old content failed its digest both
  // times, so neither call reused it.
  EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(DownloadTest, EveryFailureLeavesTheDestinationAsItWasAndNoTemporaryFile) {
  // One byte over the cap of 63 used below. /big.jar declares its 64 bytes and is refused on that;
  // the chunked one declares no length, so it fails only while being read, when the tenth piece (9
  // x 7 + 1) passes 63.
  const std::string big(64, 'b');
  server.add_redirect("/found.jar", 302, url("/lib.jar"));
  server.add_status("/odd.jar", 599);
  server.add_body("/big.jar", big);
  server.add_chunked("/big-chunked.jar", big, 7);
  // Promises 122 bytes and sends 22. Those 22 match kSha1, so only the broken flow can fail this
  // case.
  server.add_false_length("/short.jar", kBody.size() + 100, kBody);
  server.add_slow("/slow.jar", std::string(40, 's'), 1, std::chrono::milliseconds(100));
  // A file body is bounded by its flow: 10 bytes a second is a stall.
  auto slow_overrides = server.network_overrides();
  slow_overrides.stall_seconds = 1;
  auto one_second = build_http_client(1, &slow_overrides);
  ASSERT_TRUE(one_second.ok());

  const struct {
    const char* path;
    std::string sha1;
    std::uint64_t max;
    const HttpClient* with;
    std::string answer;  // whole text, or a prefix when it ends in ": "
  } cases[] = {
      {"/lib.jar", sha1_hex("something else"), 1 << 20, nullptr,
       "Hash SHA-1 inválido para lib.jar (posible archivo corrupto o manipulado)."},
      {"/found.jar", kSha1, 1 << 20, nullptr, "HTTP 302 Found descargando lib.jar"},
      {"/odd.jar", kSha1, 1 << 20, nullptr, "HTTP 599 <unknown status code> descargando lib.jar"},
      {"/big.jar", sha1_hex(big), 63, nullptr, "El archivo lib.jar supera el tamaño máximo permitido."},
      {"/big-chunked.jar", sha1_hex(big), 63, nullptr,
       "Descarga abortada: lib.jar excedió el límite de tamaño."},
      {"/short.jar", kSha1, 1 << 20, nullptr, "Error de flujo en lib.jar: "},
      {"/slow.jar", sha1_hex(std::string(40, 's')), 1 << 20, one_second->get(),
       "Error de flujo en lib.jar: el servidor dejó de enviar datos (menos de 1 KB/s durante 1 s)"},
  };
  const fs::path dest = dir / "lib.jar";
  for (const auto& tc : cases) {
    // Restored each round so that cases stay independent. Its digest matches no case, so the file
    // is never taken as already intact.
    write(dest, "previous content");
    auto r = download(tc.path, dest, tc.sha1, tc.max, tc.with);
    ASSERT_FALSE(r.ok()) << tc.path;
    if (tc.answer.ends_with(": "))
      EXPECT_TRUE(r.error().starts_with(tc.answer)) << tc.path << ": " << r.error();
    else
      EXPECT_EQ(r.error(), tc.answer) << tc.path;
    EXPECT_EQ(read(dest), "previous content") << tc.path;
    EXPECT_EQ(part_files(dir.path()), std::vector<std::string>{}) << tc.path;
  }
  // Only the digest case asked for /lib.jar; the 302 pointing there was not followed.
  int lib_requests = 0;
  for (const auto& req : server.requests()) lib_requests += req.path == "/lib.jar";
  EXPECT_EQ(lib_requests, 1);
}

TEST_F(DownloadTest, BodyOfExactlyTheLimitAndEmptyBodies) {
  const std::string body(64, 'e');
  // The cap is inclusive: 64 bytes in pieces of 5 pass a limit of 64.
  server.add_chunked("/exact.jar", body, 5);
  server.add_body("/empty.jar", "");
  ASSERT_TRUE(download("/exact.jar", dir / "exact.jar", sha1_hex(body), 64).ok());
  EXPECT_EQ(read(dir / "exact.jar"), body);

  auto r = download("/empty.jar", dir / "empty.jar", sha1_hex(""));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(fs::exists(dir / "empty.jar"));
  EXPECT_EQ(fs::file_size(dir / "empty.jar"), 0u);
  // An empty body gets no exemption from the digest check, and its failure must not leave an empty
  // destination.
  r = download("/empty.jar", dir / "empty2.jar", kSha1);
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(fs::exists(dir / "empty2.jar"));
  EXPECT_TRUE(part_files(dir.path()).empty());
}

TEST_F(DownloadTest, TemporaryFileSitsBesideTheDestinationUnderItsOwnName) {
  const std::string body(20, 't');
  // Twenty bytes at 50 ms each keep the transfer open for about a second, long enough for the
  // polling loop to catch the temporary file.
  server.add_slow("/slow.jar", body, 1, std::chrono::milliseconds(50));
  const fs::path dest = dir / "versions/1.21/1.21.json";
  auto pending = std::async(std::launch::async, [&] { return download("/slow.jar", dest, sha1_hex(body)); });
  std::vector<std::string> seen;
  for (int i = 0; i < 200 && seen.empty(); ++i) {
    seen = part_files(dir.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Joined before the assertions, so the download has finished whatever they decide.
  auto r = pending.get();
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(seen.size(), 1u);
  // The destination's stem, 1.21, then a random version 4 UUID in place of .json. The UUID keeps
  // simultaneous downloads from sharing a temporary file.
  const std::regex name(
      R"(1\.21\.[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.part)");
  EXPECT_TRUE(std::regex_match(fs::path(seen[0]).filename().string(), name)) << seen[0];
  EXPECT_EQ(fs::path(seen[0]).parent_path(), dest.parent_path());
  EXPECT_TRUE(part_files(dir.path()).empty());
}

TEST_F(DownloadTest, WhatCannotBeReadOrReplacedIsReportedAndLeftAlone) {
  // A directory at the destination is not reused; the download runs and the move fails.
  const fs::path dest = dir / "lib.jar";
  // A non-empty directory cannot be replaced by renaming a file over it.
  fs::create_directories(dest / "inner");
  auto r = download("/lib.jar", dest, kSha1);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("No se pudo mover lib.jar a su destino final: ")) << r.error();
  EXPECT_TRUE(fs::is_directory(dest / "inner"));
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_TRUE(part_files(dir.path()).empty());

  // A file where the destination's directory should be.
  write(dir / "blocker", "x");
  r = download("/lib.jar", dir / "blocker/sub/lib.jar", kSha1);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("No se pudo crear directorio para lib.jar: ")) << r.error();
  // Still the single request from the first half: creating the directory fails before anything is
  // sent.
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(DownloadTest, NetworkFailureBeforeTheHead) {
  framework::NetworkOverrides nowhere = server.network_overrides();
  // Reroutes the host to a loopback port where no server is expected, so the connection fails
  // before any response head.
  nowhere.connect_to = {std::string(kHost) + ":443:127.0.0.1:1"};
  auto c = build_http_client(30, &nowhere);
  ASSERT_TRUE(c.ok());
  auto r = download("/lib.jar", dir / "lib.jar", kSha1, 1 << 20, c->get());
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Error de red descargando lib.jar: ")) << r.error();
  EXPECT_TRUE(part_files(dir.path()).empty());
  EXPECT_FALSE(fs::exists(dir / "lib.jar"));
}

TEST_F(DownloadTest, ParallelDownloadsOfOneDestinationLeaveOneCompleteFile) {
  // 3 MiB in 256 KiB pieces makes twelve paced writes, so the four downloads overlap. It exceeds
  // the helper's default cap, hence the 8 MiB passed below.
  const std::string body(3 * 1024 * 1024, 'p');
  server.add_slow("/shared.jar", body, 256 * 1024, std::chrono::milliseconds(5));
  const fs::path dest = dir / "shared.jar";
  std::vector<std::future<Result<void>>> runs;
  for (int i = 0; i < 4; ++i)
    runs.push_back(std::async(std::launch::async,
                              [&] { return download("/shared.jar", dest, sha1_hex(body), 8 << 20); }));
  for (auto& run : runs) {
    auto r = run.get();
    // All four must succeed, including those that find the destination already put in place by
    // another.
    EXPECT_TRUE(r.ok()) << r.error();
  }
  EXPECT_EQ(read(dest), body);
  EXPECT_TRUE(part_files(dir.path()).empty());
}

TEST_F(DownloadTest, ASpecialFileAtTheDestinationIsNotReadButReplaced) {
  const fs::path dest = dir / "lib.jar";
  // Opening a FIFO for reading blocks until a writer appears, so hashing the destination without
  // checking its type first would hang here.
  ASSERT_EQ(mkfifo(dest.c_str(), 0600), 0);
  auto r = download("/lib.jar", dest, kSha1);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(fs::is_regular_file(dest));
  EXPECT_EQ(read(dest), kBody);
}

}  // namespace

}  // namespace download_test
