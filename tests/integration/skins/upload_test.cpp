// Applying a skin to a Microsoft account: the upload to the Minecraft profile, captured by the
// loopback fixture server, with the access token from the test keyring.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "auth/token_store.h"
#include "keyring_support.h"
#include "platform/uuid.h"
#include "skin_pngs.h"
#include "skins_env.h"
#include "support/https_fixture_server.h"

namespace upload_test {

using namespace quarn;

namespace {

using Json = nlohmann::json;

constexpr const char* kUploadPath = "/minecraft/profile/skins";
constexpr const char* kToken = "MC-ACCESS-TOKEN-of-the-test";

std::int64_t unix_now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// A loopback port that nothing listens on.
std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The parts of a multipart/form-data body: headers block and content of each.
struct FormPart {
  std::string headers, content;
};
std::vector<FormPart> form_parts(const std::string& body, const std::string& boundary) {
  std::vector<FormPart> parts;
  const std::string delimiter = "--" + boundary;
  std::size_t at = body.find(delimiter);
  EXPECT_EQ(at, 0u);
  while (at != std::string::npos && body.compare(at + delimiter.size(), 2, "--") != 0) {
    const std::size_t head_start = at + delimiter.size() + 2;
    const std::size_t head_end = body.find("\r\n\r\n", head_start);
    const std::size_t next = body.find("\r\n" + delimiter, head_end);
    if (head_end == std::string::npos || next == std::string::npos) {
      ADD_FAILURE() << "malformed form body";
      break;
    }
    parts.push_back(
        {body.substr(head_start, head_end - head_start), body.substr(head_end + 4, next - head_end - 4)});
    at = next + 2;
  }
  EXPECT_EQ(body.substr(at), delimiter + "--\r\n");
  return parts;
}

class Upload : public test::SkinsEnv {
 protected:
  void SetUp() override {
    REQUIRE_TEST_KEYRING();
    // A Minecraft profile id (32 digits), of this test's own so that parallel tests never share
    // a keyring entry.
    account_id = platform::new_uuid_v4();
    std::erase(account_id, '-');
    accounts({{account_id, "Jugador", auth::AccountKind::Microsoft, 1700000000000}});
    store_tokens(unix_now() + 3600, "MS-REFRESH");
    app.set_network_overrides(server.network_overrides());
    png = test::skin_png(64, 64);
    skin_id = import(png, "Oficial", "classic")["id"];
  }
  void TearDown() override {
    if (!account_id.empty()) (void)auth::delete_microsoft_tokens(account_id);
  }

  void store_tokens(std::int64_t expires_at, const std::string& refresh) {
    ASSERT_TRUE(auth::save_microsoft_tokens(
                    account_id, {"MS-ACCESS", refresh, kToken, expires_at, "client-1", "azure_device"})
                    .ok());
  }

  Result<Json> apply(const std::string& model, Json provider = Json()) {
    return call(
        "apply_skin",
        {{"skinId", skin_id}, {"accountId", account_id}, {"model", model}, {"offlineProvider", provider}});
  }

  void answer_upload(int status, std::string body) {
    FixtureResponse r = test::FixtureResponse::text(std::move(body), "application/json");
    r.status = status;
    server.add(kUploadPath, r, "POST");
  }
  using FixtureResponse = test::FixtureResponse;

  test::HttpsFixtureServer server;
  std::string account_id, skin_id, png;
};

TEST_F(Upload, SendsTheSkinAsAMultipartFormWithTheBearerToken) {
  answer_upload(200, R"({"id":"x","name":"Jugador","skins":[]})");
  // The provider means nothing to a Microsoft account.
  auto r = apply("slim", "littleskin");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (Json{{"message", "Skin sincronizada con tu cuenta oficial de Minecraft."},
                      {"javaArguments", Json::array()}}));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);  // the stored token is still good: no renewal
  const auto& req = requests[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.host, "api.minecraftservices.com");
  EXPECT_EQ(req.target, kUploadPath);
  EXPECT_EQ(req.header("Authorization"), std::string("Bearer ") + kToken);
  const std::string content_type = req.header("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(content_type.rfind(prefix, 0), 0u) << content_type;
  auto parts = form_parts(req.body, content_type.substr(prefix.size()));
  ASSERT_EQ(parts.size(), 2u);
  // The applied model, not the gallery's, in the first part; the stored bytes in the second.
  EXPECT_EQ(parts[0].headers, "Content-Disposition: form-data; name=\"variant\"");
  EXPECT_EQ(parts[0].content, "slim");
  EXPECT_EQ(
      parts[1].headers,
      "Content-Disposition: form-data; name=\"file\"; filename=\"skin.png\"\r\nContent-Type: image/png");
  EXPECT_EQ(parts[1].content, png);

  // Nothing is kept on disk for a Microsoft account.
  EXPECT_EQ(skin_files(), (std::vector<std::string>{skin_id + ".json", skin_id + ".png"}));
}

TEST_F(Upload, RefusalShowsTheStatusAndTheStartOfTheBody) {
  const auto emoji = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\U0001F600";
    return s;
  };
  std::string accents, kept;
  for (int i = 0; i < 1000; ++i) accents += "é";
  for (int i = 0; i < 300; ++i) kept += "é";
  struct Case {
    int status;
    std::string body, text;
    const char* status_text;
  } cases[] = {
      {400, accents, kept, "400 Bad Request"},
      {401, "", "", "401 Unauthorized"},
      {500, std::string("\xff\xfe") + "roto", "\uFFFD\uFFFDroto", "500 Internal Server Error"},
      {429, std::string(200'000, 'z'), std::string(300, 'z'), "429 Too Many Requests"},
      // Only the start of a long body is read, and it is enough even for four-byte characters.
      {413, std::string(8 * 1024 * 1024, 'z'), std::string(300, 'z'), "413 Content Too Large"},
      {403, emoji(1000), emoji(300), "403 Forbidden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    answer_upload(c.status, c.body);
    EXPECT_EQ(apply("classic").error(),
              std::string("Mojang rechazó la skin (HTTP ") + c.status_text + "): " + c.text);
  }
}

TEST_F(Upload, NoAnswerAtAll) {
  framework::NetworkOverrides nowhere = server.network_overrides();
  nowhere.connect_to = {"api.minecraftservices.com:443:127.0.0.1:" + std::to_string(closed_port())};
  app.set_network_overrides(nowhere);
  auto r = apply("classic");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Error conectando con Mojang Skins API: ", 0), 0u) << r.error();
  EXPECT_EQ(r.error().find(kToken), std::string::npos);
}

TEST_F(Upload, NoUsableTokenMeansNoUpload) {
  answer_upload(200, "{}");
  // Expired, and nothing to renew it with.
  store_tokens(unix_now() - 10, "");
  EXPECT_EQ(apply("classic").error(),
            "La sesión Microsoft ha caducado y no tiene token de renovación. Vuelve a iniciar sesión.");
  // Never signed in on this machine.
  ASSERT_TRUE(auth::delete_microsoft_tokens(account_id).ok());
  auto r = apply("classic");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("No hay sesión Microsoft guardada en el llavero: ", 0), 0u) << r.error();
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace

}  // namespace upload_test
