// The client under the fetch: any method with its headers and body, an answer of any status,
// the client's own refusal of anything but HTTPS, one client shared between threads, the proxy
// variables of the environment, and callbacks that throw.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "security/body_sink.h"
#include "security/fetch.h"
#include "security/http_client.h"
#include "support/https_fixture_server.h"

namespace http_client_test {

using namespace quarn;
using namespace quarn::security;
using test::FixtureResponse;
using test::HttpsFixtureServer;

namespace {

constexpr std::array<std::string_view, 2> kHosts = {"user.auth.xboxlive.com", "cdn.modrinth.com"};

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

  const auto post = [&](std::vector<HttpHeader> headers, std::string body) {
    return fetch_any_status(*c, Fetch{.url = "https://user.auth.xboxlive.com/user/authenticate",
                                      .allowed_hosts = kHosts,
                                      .max_bytes = 1024,
                                      .method = "POST",
                                      .headers = std::move(headers),
                                      .body = std::move(body)});
  };
  // Large enough that a client might wait for 100 Continue.
  auto r = post({{"Content-Type", "application/json"}, {"x-api-key", "k"}}, std::string(5000, 'j'));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"echo":5000})");
  r = post({{"Content-Type", "application/x-www-form-urlencoded"}}, "a=1&b=2");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 403);
  EXPECT_EQ(r->body, R"({"echo":7})");

  // The head as the client reads it: the registered reason phrase, headers found in any case.
  MemoryBody body;
  const BodyOutcome got = receive_body(
      *c, HttpRequest{.method = "POST", .url = "https://user.auth.xboxlive.com/user/authenticate"}, body, {});
  ASSERT_TRUE(got.head.has_value());
  EXPECT_EQ(got.head->reason, "Forbidden");
  EXPECT_EQ(got.head->header("x-seen"), "POST");

  auto log = server.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].body, std::string(5000, 'j'));
  EXPECT_EQ(log[0].header("Content-Type"), "application/json");
  EXPECT_EQ(log[0].header("User-Agent"), "QuarnLauncher/0.2.0");
  EXPECT_EQ(log[1].body, "a=1&b=2");
  EXPECT_FALSE(log[1].header("x-api-key").has_value());
  EXPECT_EQ(log[2].body, "");  // a POST without a body sends 0 bytes
}

// The fetch refuses other schemes before any request; the client under it does too.
TEST_F(HttpClientTest, TheClientItselfSpeaksOnlyHttps) {
  server.add_body("/ten", std::string(10, 'x'));
  MemoryBody body;
  const BodyOutcome got =
      receive_body(*client(), HttpRequest{.url = "http://cdn.modrinth.com/ten"}, body, {});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.fault->kind, BodyFault::Kind::Send);
  EXPECT_FALSE(got.head.has_value());
  EXPECT_EQ(server.request_count(), 0u);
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
        auto r = fetch_bytes_capped(*c, "https://cdn.modrinth.com/f" + std::to_string(i), kHosts, 4096);
        if (!r.ok() || *r != std::string(static_cast<std::size_t>(1000 + i), static_cast<char>('a' + i % 26)))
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
  const auto fetch = [&] { return fetch_bytes_capped(*c, "https://cdn.modrinth.com/p", kHosts, 1024); };
  // A proxy where nothing listens: the request goes there and fails.
  setenv("HTTPS_PROXY", "http://127.0.0.1:1", 1);
  auto r = fetch();
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(server.request_count(), 0u);
  // The host exempted from proxying goes direct again.
  setenv("NO_PROXY", "cdn.modrinth.com", 1);
  r = fetch();
  unsetenv("HTTPS_PROXY");
  unsetenv("NO_PROXY");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "through");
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
