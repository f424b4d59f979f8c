// Icons fetched for new instances (modpack pictures): only over HTTPS from the icon hosts,
// at most 4 MiB, and any failure changes nothing.
#include <gtest/gtest.h>

#include "helpers.h"
#include "instances/create.h"
#include "instances/hosts.h"
#include "instances/icons.h"
#include "instances/store.h"
#include "security/http_client.h"
#include "support/https_fixture_server.h"

namespace icon_url_test {

using namespace quarn;
using namespace quarn::instances;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> icon_hosts() {
  return {kIconHosts.begin(), kIconHosts.end()};
}

class IconFromUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    // A client as a modpack has one: the picture comes over it.
    const auto overrides = server.network_overrides(icon_hosts());
    auto built = security::build_http_client(120, &overrides);
    ASSERT_TRUE(built.ok()) << built.error();
    client = *built;
    CreateInstancePayload p;
    p.name = "Pack";
    p.version = "1.20.1";
    created = *create_instance_on_disk(env.app, env.state, p);
    picture = test::make_image("png", 200, 100, 3, [](int x, int, int) { return x % 256; });
  }
  fs::path folder() const { return env.root() / created.id; }
  InstanceId id() const { return *InstanceId::check(created.id); }

  test::HttpsFixtureServer server{icon_hosts()};
  std::shared_ptr<security::HttpClient> client;
  test::InstancesEnv env;
  Instance created;
  std::string picture;
};

TEST_F(IconFromUrl, StoresThePictureAndMarksTheIconCustom) {
  server.add_body("/data/AANobbMI/icon.png", picture, "image/png");
  set_instance_icon_from_url(*client, env.state, id(), folder(),
                             "https://cdn.modrinth.com/data/AANobbMI/icon.png");
  auto after = load_instance(folder());
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(after->icon, "custom");
  EXPECT_EQ(test::decode_png(test::read_text(folder() / "icon.png")).width, 128);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].host, "cdn.modrinth.com");
}

TEST_F(IconFromUrl, FailuresChangeNothing) {
  server.add_body("/ok.png", picture, "image/png");
  server.add_body("/big.png", picture + std::string(4'194'305 - picture.size(), '\0'), "image/png");
  server.add_status("/broken.png", 500);
  server.add_body("/not-a-picture.png", "<html>", "text/html");
  const std::string before = test::read_text(folder() / "instance.json");
  const std::vector<std::string> urls = {
      "http://cdn.modrinth.com/ok.png",        // not HTTPS
      "https://example.com/ok.png",            // not an icon host
      "https://cdn.modrinth.com:8443/ok.png",  // explicit port
      "https://cdn.modrinth.com/big.png",      // over 4 MiB
      "https://cdn.modrinth.com/broken.png",   // server error
      "https://cdn.modrinth.com/not-a-picture.png",
  };
  for (const auto& url : urls) {
    set_instance_icon_from_url(*client, env.state, id(), folder(), url);
    EXPECT_FALSE(fs::exists(folder() / "icon.png")) << url;
    EXPECT_EQ(test::read_text(folder() / "instance.json"), before) << url;
  }
  // A picture for an instance whose folder is gone is fetched, but nothing is written or created.
  fs::remove_all(folder());
  set_instance_icon_from_url(*client, env.state, id(), folder(), "https://cdn.modrinth.com/ok.png");
  EXPECT_FALSE(fs::exists(folder()));
}

}  // namespace

}  // namespace icon_url_test
