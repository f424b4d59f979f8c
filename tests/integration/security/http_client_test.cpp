// The general request call that the sign-in chain and the catalogues use, and the sharing of
// one client between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "security/http_client.h"
#include "support/https_fixture_server.h"

namespace http_client_test {

using namespace quarn;
using namespace quarn::security;
using test::FixtureResponse;
using test::HttpsFixtureServer;

namespace {

class HttpClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<HttpClient> client(HttpClientOptions options = {}) {
    auto overrides = server.network_overrides();
    auto c = build_http_client_with(options, &overrides);
    EXPECT_TRUE(c.ok()) << c.error();
    return *c;
  }
  HttpsFixtureServer server;
};

TEST_F(HttpClientTest, PostsBodiesWithHeadersAndReadsAnyStatus) {
  server.route(
      "/user/authenticate",
      [](const test::RecordedRequest& req) {
        FixtureResponse r = FixtureResponse::json(R"({"echo":)" + std::to_string(req.body.size()) + "}");
        r.status = req.header("x-api-key") == "k" ? 200 : 403;
        r.headers.push_back({"X-Seen", req.method});
        return r;
      },
      "POST", "user.auth.xboxlive.com");
  HttpClientOptions options;
  options.user_agent = "QuarnLauncher/0.2.0";
  options.connect_timeout_seconds.reset();
  auto c = client(options);

  HttpRequest req;
  req.method = "POST";
  req.url = "https://user.auth.xboxlive.com/user/authenticate";
  req.headers = {{"Content-Type", "application/json"}, {"x-api-key", "k"}};
  req.body = std::string(5000, 'j');  // large enough that a client might wait for 100 Continue
  auto r = c->send(req);
  ASSERT_TRUE(r.ok()) << r.failure().cause;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->reason, "OK");
  EXPECT_EQ(r->body, R"({"echo":5000})");
  EXPECT_EQ(r->header("x-seen"), "POST");

  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  req.body = "a=1&b=2";
  r = c->send(req);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->status, 403);
  EXPECT_EQ(r->reason, "Forbidden");

  auto log = server.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].body, std::string(5000, 'j'));
  EXPECT_EQ(log[0].header("Content-Type"), "application/json");
  EXPECT_EQ(log[0].header("User-Agent"), "QuarnLauncher/0.2.0");
  EXPECT_EQ(log[1].body, "a=1&b=2");
  EXPECT_FALSE(log[1].header("x-api-key").has_value());
}

TEST_F(HttpClientTest, RedirectsComeBackAsTheyAre) {
  server.add_redirect("/hop", 307, "https://github.com/next");
  auto r = client()->send({.url = "https://api.adoptium.net/hop"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->status, 307);
  EXPECT_EQ(r->header("location"), "https://github.com/next");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(HttpClientTest, BodyCapAndFailureStages) {
  server.add_body("/ten", std::string(10, 'x'));
  server.add_chunked("/ten-chunked", std::string(10, 'x'), 2);
  server.add_slow("/slow", std::string(30, 's'), 1, std::chrono::milliseconds(100));
  auto c = client();
  auto get = [&](const char* path, std::uint64_t max, std::optional<std::uint64_t> timeout = {}) {
    HttpRequest req;
    req.url = std::string("https://api.modrinth.com") + path;
    req.max_body_bytes = max;
    req.timeout_seconds = timeout;
    return c->send(req);
  };
  EXPECT_TRUE(get("/ten", 10).ok());
  EXPECT_TRUE(get("/ten-chunked", 10).ok());
  auto r = get("/ten", 9);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, HttpFailure::Kind::DeclaredTooLarge);
  r = get("/ten-chunked", 9);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, HttpFailure::Kind::TooLarge);
  r = get("/slow", 100, 1);  // per-request time-out
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, HttpFailure::Kind::Read);
  EXPECT_FALSE(r.failure().cause.empty());

  HttpRequest plain;
  plain.url = "http://api.modrinth.com/ten";  // the client speaks HTTPS only
  r = c->send(plain);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, HttpFailure::Kind::Send);
}

TEST_F(HttpClientTest, OneClientServesParallelRequestsOverFewConnections) {
  for (int i = 0; i < 50; ++i)
    server.add_body("/f" + std::to_string(i),
                    std::string(static_cast<std::size_t>(1000 + i), static_cast<char>('a' + i % 26)));
  auto c = client();
  std::atomic<int> next{0}, failures{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 12; ++w) {
    workers.emplace_back([&] {
      for (int round = 0; round < 10; ++round) {
        const int i = next++ % 50;
        HttpRequest req;
        req.url = "https://cdn.modrinth.com/f" + std::to_string(i);
        auto r = c->send(req);
        if (!r.ok() ||
            r->body != std::string(static_cast<std::size_t>(1000 + i), static_cast<char>('a' + i % 26)))
          ++failures;
      }
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(server.request_count(), 120u);
  // Kept-alive connections are shared between the threads instead of one per request.
  EXPECT_LE(server.connection_count(), 24u);
}

TEST_F(HttpClientTest, ProxyVariablesOfTheEnvironmentAreHonoured) {
  server.add_body("/p", "through");
  auto c = client();
  HttpRequest req;
  req.url = "https://cdn.modrinth.com/p";
  // A proxy where nothing listens: the request goes there and fails.
  setenv("HTTPS_PROXY", "http://127.0.0.1:1", 1);
  auto r = c->send(req);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(server.request_count(), 0u);
  // The host exempted from proxying goes direct again.
  setenv("NO_PROXY", "cdn.modrinth.com", 1);
  r = c->send(req);
  unsetenv("HTTPS_PROXY");
  unsetenv("NO_PROXY");
  ASSERT_TRUE(r.ok()) << r.failure().cause;
  EXPECT_EQ(r->body, "through");
}

TEST_F(HttpClientTest, AThrowingCallbackReachesTheCallerAndLeavesNoConnectionBehind) {
  server.add_body("/one", "first");
  for (const bool in_head : {true, false}) {
    {
      auto c = client();
      HttpRequest req;
      req.url = "https://cdn.modrinth.com/one";
      EXPECT_THROW(c->stream(
                       req,
                       [&](const ResponseHead&) -> bool {
                         if (in_head) throw std::runtime_error("head");
                         return true;
                       },
                       [](std::string_view) -> bool { throw std::runtime_error("chunk"); }),
                   std::runtime_error);
    }
    // The client is gone: its connections must have been closed with it.
    for (int i = 0; i < 500 && server.open_connection_count() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server.open_connection_count(), 0u) << (in_head ? "head" : "chunk");
  }
}

}  // namespace

}  // namespace http_client_test
