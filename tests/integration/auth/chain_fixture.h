#pragma once
// The identity services on the loopback fixture server, answering with the real answer shapes
// from the shared fixtures (tests skip when those are absent). Each step can be replaced.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "auth/identity_chain.h"
#include "platform/uuid.h"
#include "support/https_fixture_server.h"
#include "support/temp_dir.h"

namespace quarn::test {

inline std::string read_fixture(const std::string& rel) {
  std::ifstream in(real_fixtures_dir() / rel, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ChainTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kNow = 1700000000;

  void SetUp() override {
    if (real_fixtures_dir().empty()) GTEST_SKIP() << "shared/fixtures/real is absent beside the checkout";
    user_auth = read_fixture("xbox/user-authenticate-response.json");
    xsts = read_fixture("xbox/xsts-authorize-response.json");
    login = read_fixture("minecraft-services/launcher-login-response.json");
    ms_token = read_fixture("microsoft/oauth-token-response.json");
    // The real profile with an id of this test's own, so that parallel tests never share a
    // keyring entry.
    auto profile_json =
        nlohmann::json::parse(read_fixture("minecraft-services/minecraft-profile-response.json"));
    profile_id = platform::new_uuid_v4();
    profile_id.erase(std::remove(profile_id.begin(), profile_id.end(), '-'), profile_id.end());
    profile_json["id"] = profile_id;
    profile = profile_json.dump(2);

    serve_json("/user/authenticate", user_auth);
    serve_json("/xsts/authorize", xsts);
    serve_json("/authentication/login_with_xbox", login);
    serve_json("/minecraft/profile", profile);
    overrides = server.network_overrides();
    auto built = auth::build_auth_http_client(&overrides);
    ASSERT_TRUE(built.ok()) << built.error();
    client = *built;
  }

  void serve_json(const std::string& path, const std::string& body) {
    server.add(path, FixtureResponse::json(body));
  }
  void serve(const std::string& path, int status, std::string body,
             std::string content_type = "application/json") {
    FixtureResponse r = FixtureResponse::text(std::move(body), std::move(content_type));
    r.status = status;
    server.add(path, r);
  }
  // Answers the given statuses in turn (the last one repeats); 2xx answers carry `ok_body`.
  void serve_sequence(const std::string& path, std::vector<int> statuses, std::string ok_body) {
    auto count = std::make_shared<std::atomic<std::size_t>>(0);
    server.route(path, [=](const RecordedRequest&) {
      std::size_t i = std::min(count->fetch_add(1), statuses.size() - 1);
      int status = statuses[i];
      FixtureResponse r = FixtureResponse::json(status / 100 == 2 ? ok_body : R"({"error":"x"})");
      r.status = status;
      if (status / 100 == 3) r.headers.push_back({"Location", "https://api.minecraftservices.com/elsewhere"});
      return r;
    });
  }

  std::vector<RecordedRequest> requests_to(const std::string& path) const {
    std::vector<RecordedRequest> out;
    for (auto& r : server.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }

  static std::string json_member(const std::string& text, const char* key) {
    return nlohmann::json::parse(text).at(key).get<std::string>();
  }

  Result<auth::ChainResult> run_chain(const std::string& flow, const std::string& token = "MS-TOKEN") {
    return auth::authenticate_minecraft(*client, token, "MS-REFRESH", "client-1", flow, [] { return kNow; });
  }

  HttpsFixtureServer server;
  framework::NetworkOverrides overrides;
  std::shared_ptr<security::HttpClient> client;
  std::string user_auth, xsts, login, profile, ms_token, profile_id;
};

}  // namespace quarn::test
