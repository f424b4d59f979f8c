#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "security/ca_bundle.h"
#include "security/digest.h"
#include "security/fetch.h"
#include "security/http_client.h"
#include "support/temp_dir.h"

namespace download_helpers_test {

using namespace quarn::security;

TEST(PartialDownloadPath, ReplacesOnlyTheLastExtension) {
  const std::string u = "0b7e8f4c-2a7c-4a55-9b1e-3f0c1d2e3a4b";
  const struct {
    const char* dest;
    std::string temp;
  } cases[] = {
      {"/d/client.jar", "/d/client." + u + ".part"}, {"/d/1.21.json", "/d/1.21." + u + ".part"},
      {"/d/x.tar.gz", "/d/x.tar." + u + ".part"},    {"/d/natives", "/d/natives." + u + ".part"},
      {"/d/.cache", "/d/.cache." + u + ".part"},     {"rel/a.b/file", "rel/a.b/file." + u + ".part"},
  };
  for (const auto& c : cases) EXPECT_EQ(partial_download_path(c.dest, u).string(), c.temp) << c.dest;
}

TEST(ComputeFileSha1, StreamsFilesAndFailsOnWhatIsNotOne) {
  quarn::test::TempDir dir;
  std::string big(700 * 1024, 'q');  // several read pieces
  std::ofstream(dir / "f", std::ios::binary) << big;
  auto d = compute_file_sha1(dir / "f");
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(*d, quarn::security::sha1_hex(big));
  // The causes travel to the user behind the caller's words: Spanish ones.
  EXPECT_EQ(compute_file_sha1(dir.path()).error(), "no es un archivo normal");  // a directory
  EXPECT_EQ(compute_file_sha1(dir / "missing").error(), "el archivo o la carpeta no existe");
  // A FIFO would block a plain open until some writer appeared.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(compute_file_sha1(dir / "fifo").error(), "no es un archivo normal");
}

// The product's bounds are the defaults: a file body fails below 1 KiB/s over 30 s whatever the
// operation's total time-out, which bounds only its small answers.
TEST(FileBodyBound, TheProductStallBoundIsTheDefault) {
  const StallBound bound = HttpClientOptions{}.stall;
  EXPECT_EQ(bound.min_bytes_per_second, 1024u);
  EXPECT_EQ(bound.seconds, 30u);
  auto client = build_http_client(120);
  ASSERT_TRUE(client.ok()) << client.error();
  EXPECT_EQ((*client)->options().total_timeout_seconds, 120u);
  EXPECT_EQ((*client)->options().stall.min_bytes_per_second, 1024u);
  EXPECT_EQ((*client)->options().stall.seconds, 30u);
  EXPECT_EQ(stall_cause(bound), "el servidor dejó de enviar datos (menos de 1 KB/s durante 30 s)");
  EXPECT_EQ(stall_cause({.min_bytes_per_second = 100, .seconds = 2}),
            "el servidor dejó de enviar datos (menos de 100 B/s durante 2 s)");
}

TEST(ReasonPhrase, RegisteredPhrasesOrUnknown) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(302), "302 Found");
  EXPECT_EQ(status_text(301), "301 Moved Permanently");
  EXPECT_EQ(status_text(308), "308 Permanent Redirect");
  EXPECT_EQ(status_text(429), "429 Too Many Requests");
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

TEST(EmbeddedRoots, HoldTheDistributionBundle) {
  // The build embeds Debian's bundle; an empty or truncated embedding would trust nothing.
  const std::string_view pem = quarn::security::embedded_ca_bundle();
  std::size_t certs = 0;
  for (std::size_t at = pem.find("BEGIN CERTIFICATE"); at != pem.npos;
       at = pem.find("BEGIN CERTIFICATE", at + 1))
    ++certs;
  EXPECT_GE(certs, 100u);
  EXPECT_TRUE(pem.ends_with("-----END CERTIFICATE-----\n"));
}

namespace {

// A client whose transfer delivers a head and one chunk, then fails with an exception, as an
// allocation failure deep in a transfer would.
class ThrowingClient final : public HttpClient {
 public:
  StreamOutcome stream(const HttpRequest&, const std::function<bool(const ResponseHead&)>& on_head,
                       const std::function<bool(std::string_view)>& on_chunk) const override {
    ResponseHead head;
    head.status = 200;
    if (on_head(head)) on_chunk("partial bytes");
    throw std::bad_alloc();
  }
  const HttpClientOptions& options() const override { return options_; }

 private:
  HttpClientOptions options_;
};

}  // namespace

TEST(DownloadVerifiedFile, AnExceptionInTheTransferLeavesNoTemporaryFile) {
  quarn::test::TempDir dir;
  const auto dest = dir / "lib.jar";
  std::ofstream(dest, std::ios::binary) << "previous";
  constexpr std::array<std::string_view, 1> hosts = {"libraries.minecraft.net"};
  ThrowingClient client;
  EXPECT_THROW((void)download_verified_file(client, "https://libraries.minecraft.net/lib.jar", hosts, dest,
                                            sha1_hex("x"), "lib.jar", 1024),
               std::bad_alloc);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"lib.jar"});
  std::ifstream in(dest, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous");
}

}  // namespace download_helpers_test
