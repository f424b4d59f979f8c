// Content files fetched straight into the staging folder from the loopback CDN: a file is kept
// only once its digest held, and a refused fetch leaves nothing behind in the folder.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string_view>

#include "content/catalogue_file_fetch.h"
#include "content/staging.h"
#include "security/digest.h"
#include "support/https_fixture_server.h"
#include "support/temp_dir.h"

namespace staging_fetch_test {

using namespace quarn;
using namespace quarn::content;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCdn = "cdn.modrinth.com";
constexpr std::array<std::string_view, 1> kCdnHosts = {kCdn};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

class StagingFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    overrides_ = server_.network_overrides();
    auto client = security::build_http_client(30, &overrides_);
    ASSERT_TRUE(client.ok()) << client.error();
    client_ = *client;
  }
  security::Fetch fetch(const std::string& path, const std::string& sha1, int max_requests = 1) const {
    return security::Fetch{.url = test::HttpsFixtureServer::url(kCdn, path),
                           .allowed_hosts = kCdnHosts,
                           .max_bytes = 1024,
                           .digest = security::ExpectedDigest{security::Hasher::Algorithm::Sha1, sha1},
                           .max_requests = max_requests,
                           .label = path,
                           .texts = &kCatalogueFileTexts};
  }

  test::TempDir data_;
  test::HttpsFixtureServer server_;
  framework::NetworkOverrides overrides_;
  std::shared_ptr<security::HttpClient> client_;
};

TEST_F(StagingFetch, OnlyVerifiedFilesStayInTheFolder) {
  server_.add("/good.jar", test::FixtureResponse::text("good bytes"), "", kCdn);
  server_.add("/tampered.jar", test::FixtureResponse::text("other bytes"), "", kCdn);
  server_.add_redirect("/away.jar", 302, "https://evil.example/good.jar");
  server_.add("/big.jar", test::FixtureResponse::text(std::string(1025, 'b')), "", kCdn);
  const std::string good = security::sha1_hex("good bytes");

  auto staging = ContentStaging::create(data_.path());
  ASSERT_TRUE(staging.ok()) << staging.error();
  ASSERT_TRUE(staging->stage_fetched("mods/good.jar", *client_, fetch("/good.jar", good)).ok());

  const struct {
    const char* target;
    security::Fetch fetch;
    const char* answer;
  } refused[] = {
      {"mods/t.jar", fetch("/tampered.jar", good), "Verificación de integridad SHA-1 fallida."},
      // Redirects are followed only within the hosts of the fetch.
      {"mods/a.jar", fetch("/away.jar", good, 3), "Origen remoto no autorizado: evil.example"},
      {"mods/b.jar", fetch("/big.jar", good), "La respuesta supera el tamaño máximo permitido."},
      // The same target with other bytes is a conflict, judged on the verified file.
      {"mods/good.jar", fetch("/tampered.jar", security::sha1_hex("other bytes")),
       "Conflicto de destino en mods/good.jar"},
  };
  for (const auto& tc : refused) {
    auto r = staging->stage_fetched(tc.target, *client_, tc.fetch);
    ASSERT_FALSE(r.ok()) << tc.target;
    EXPECT_EQ(r.error(), tc.answer);
    // Neither a temporary file nor a refused file stays beside the one verified file.
    ASSERT_EQ(staging->files().size(), 1u);
    EXPECT_EQ(names_in(staging->folder()),
              std::vector<std::string>{staging->files().at("mods/good.jar").filename().string()});
  }
  EXPECT_EQ(slurp(staging->files().at("mods/good.jar")), "good bytes");
  for (const auto& request : server_.requests()) EXPECT_NE(request.host, "evil.example");
}

}  // namespace

}  // namespace staging_fetch_test
