// The size-capped fetch and the client itself against the loopback HTTPS server.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "install/hosts.h"
#include "security/digest.h"
#include "security/fetch.h"
#include "support/https_fixture_server.h"
#include "support/temp_dir.h"

namespace fetch_test {

using namespace quarn;
using namespace quarn::security;
using test::FixtureResponse;
using test::HttpsFixtureServer;

namespace {

constexpr std::string_view kHost = "piston-meta.mojang.com";
constexpr std::array<std::string_view, 1> kHosts = {kHost};

std::string url(std::string_view path) {
  return HttpsFixtureServer::url(kHost, path);
}

class FetchTest : public ::testing::Test {
 protected:
  std::shared_ptr<HttpClient> client(std::uint64_t timeout = 30) {
    auto overrides = server.network_overrides();
    auto c = build_http_client(timeout, &overrides);
    EXPECT_TRUE(c.ok()) << c.error();
    return *c;
  }
  HttpsFixtureServer server;
};

TEST_F(FetchTest, CapBoundariesDeclaredAndUndeclared) {
  const std::string ten(10, 'x');
  server.add_body("/len10", ten);
  server.add_chunked("/chunked10", ten, 3);
  server.add_body("/empty", "");
  server.add_chunked("/chunked1", "x", 1);
  server.add_false_length("/claims1000", 1000, ten);

  const struct {
    const char* path;
    std::uint64_t max;
    const char* answer;  // null: the body comes back whole
  } cases[] = {
      {"/len10", 10, nullptr},
      {"/len10", 9, "La respuesta supera el tamaño máximo permitido."},
      {"/chunked10", 10, nullptr},
      {"/chunked10", 9, "La respuesta excedió el límite máximo de bytes."},
      {"/empty", 0, nullptr},
      {"/chunked1", 0, "La respuesta excedió el límite máximo de bytes."},
      {"/len10", 0, "La respuesta supera el tamaño máximo permitido."},
      // A declared length decides even when fewer bytes would come.
      {"/claims1000", 100, "La respuesta supera el tamaño máximo permitido."},
  };
  auto c = client();
  for (const auto& tc : cases) {
    auto r = fetch_bytes_capped(*c, url(tc.path), kHosts, tc.max);
    if (!tc.answer) {
      ASSERT_TRUE(r.ok()) << tc.path << " max " << tc.max << ": " << r.error();
      EXPECT_EQ(r->size(), std::string_view(tc.path) == "/empty" ? 0u : 10u);
    } else {
      ASSERT_FALSE(r.ok()) << tc.path << " max " << tc.max;
      EXPECT_EQ(r.error(), tc.answer) << tc.path << " max " << tc.max;
    }
  }
}

// The body must have the expected digest, written in either case; an expected digest that is no
// digest of its algorithm is refused before any request, where the caller words that refusal.
TEST_F(FetchTest, TheBodyMustHaveTheExpectedDigest) {
  const std::string data = "quarn";
  server.add_body("/data", data);
  server.add_body("/empty", "");
  const std::string sha1 = sha1_hex(data), sha512 = sha512_hex(data);
  const auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  using enum Hasher::Algorithm;
  const struct {
    const char* path;
    Hasher::Algorithm algorithm;
    std::string expected;
    const char* answer;  // null: the body comes back
  } cases[] = {
      {"/data", Sha1, sha1, nullptr},
      {"/data", Sha1, upper(sha1), nullptr},
      {"/data", Sha512, sha512, nullptr},
      {"/data", Sha512, upper(sha512), nullptr},
      {"/empty", Sha1, sha1_hex(""), nullptr},
      {"/empty", Sha1, sha1_hex("other"), "SHA-1 no coincide"},
      {"/data", Sha1, sha1_hex("other"), "SHA-1 no coincide"},
      {"/data", Sha512, sha512_hex("other"), "SHA-512 no coincide"},
      {"/data", Sha1, " " + sha1.substr(1), "SHA-1 esperado inválido"},
      {"/data", Sha1, sha1.substr(1) + " ", "SHA-1 esperado inválido"},
      {"/data", Sha1, sha1 + "0", "SHA-1 esperado inválido"},
      {"/data", Sha1, sha1.substr(1), "SHA-1 esperado inválido"},
      {"/data", Sha1, "g" + sha1.substr(1), "SHA-1 esperado inválido"},
      {"/data", Sha1, "", "SHA-1 esperado inválido"},
      {"/data", Sha512, " " + sha512.substr(1), "SHA-512 esperado inválido"},
      {"/data", Sha512, sha512 + "0", "SHA-512 esperado inválido"},
      {"/data", Sha512, sha1, "SHA-512 esperado inválido"},
  };
  constexpr FetchTexts kTexts{.bad_digest = "{algorithm} esperado inválido",
                              .digest = "{algorithm} no coincide",
                              .other = "otro: {cause}"};
  auto c = client();
  for (const auto& tc : cases) {
    const std::size_t before = server.request_count();
    auto r = fetch_to_memory(*c, Fetch{.url = url(tc.path),
                                       .allowed_hosts = kHosts,
                                       .max_bytes = 1024,
                                       .digest = ExpectedDigest{tc.algorithm, tc.expected},
                                       .texts = &kTexts});
    if (!tc.answer) {
      ASSERT_TRUE(r.ok()) << tc.path << " " << tc.expected << ": " << r.error();
      EXPECT_EQ(*r, std::string_view(tc.path) == "/data" ? data : "");
    } else {
      ASSERT_FALSE(r.ok()) << tc.path << " " << tc.expected;
      EXPECT_EQ(r.error(), tc.answer) << tc.path << " " << tc.expected;
      const bool refused_first = std::string_view(tc.answer).ends_with("inválido");
      EXPECT_EQ(server.request_count(), before + (refused_first ? 0 : 1)) << tc.expected;
    }
  }
}

TEST_F(FetchTest, StatusOutsideSuccessIsRefusedAndRedirectsAreNotFollowed) {
  server.add_redirect("/moved", 301, url("/target"));
  server.add_redirect("/found", 302, url("/target"));
  server.add_status("/missing", 404);
  server.add_status("/odd", 599);
  server.add_body("/target", "should never be fetched");
  auto c = client();
  const struct {
    const char* path;
    const char* answer;
  } cases[] = {
      {"/moved", "El servidor remoto devolvió HTTP 301 Moved Permanently"},
      {"/found", "El servidor remoto devolvió HTTP 302 Found"},
      {"/missing", "El servidor remoto devolvió HTTP 404 Not Found"},
      {"/odd", "El servidor remoto devolvió HTTP 599 <unknown status code>"},
  };
  for (const auto& tc : cases) {
    auto r = fetch_bytes_capped(*c, url(tc.path), kHosts, 1024);
    ASSERT_FALSE(r.ok()) << tc.path;
    EXPECT_EQ(r.error(), tc.answer);
  }
  for (const auto& req : server.requests()) EXPECT_NE(req.path, "/target");
  EXPECT_EQ(server.request_count(), 4u);
}

TEST_F(FetchTest, RefusedUrlOpensNoConnection) {
  server.add_body("/x", "x");
  auto c = client();
  const struct {
    std::string url;
    std::string answer;
  } cases[] = {
      {"https://evil.example/x", "Origen remoto no autorizado: evil.example"},
      {"https://meta.fabricmc.net/x",
       "Origen remoto no autorizado: meta.fabricmc.net"},  // listed elsewhere only
      {"http://piston-meta.mojang.com/x", "Solo se permite HTTPS: http://piston-meta.mojang.com/x"},
      {"https://piston-meta.mojang.com:8443/x",
       "URL con credenciales o puerto no permitido: https://piston-meta.mojang.com:8443/x"},
      {"not a url", "URL inválida: not a url"},
  };
  for (const auto& tc : cases) {
    auto r = fetch_bytes_capped(*c, tc.url, kHosts, 1024);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), tc.answer);
  }
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(server.connection_count(), 0u);
}

// The head comes at once; the body trickles for about 3 s against a 1 s time-out: the client's,
// or the fetch's own where that is shorter (a fetch cannot lengthen the client's).
TEST_F(FetchTest, TotalTimeOutCoversTheBody) {
  server.add_slow("/slow", std::string(30, 's'), 1, std::chrono::milliseconds(100));
  const struct {
    std::uint64_t client;
    std::optional<std::uint64_t> own;
  } cases[] = {{1, std::nullopt}, {30, 1}, {1, 30}};
  for (const auto& c : cases) {
    auto r = fetch_bytes_capped(*client(c.client), url("/slow"), kHosts, 1024, c.own);
    ASSERT_FALSE(r.ok()) << c.client;
    EXPECT_TRUE(r.error().starts_with("Error leyendo respuesta: ")) << r.error();
  }
}

// A file body is bounded by its flow, not its length: one paced at 64 KiB/s for longer than the
// client's whole-request bound arrives whole, and one that stops sending fails once the stall
// window has passed, with words that say the server stopped. The bounds here are 1 s for the whole
// request and 1 s for the stall window, in place of the product's 120 s and 30 s.
TEST_F(FetchTest, AFileBodyRunsAsLongAsItMovesAndFailsOnceItStalls) {
  const std::string paced(96 * 1024, 'p');  // 12 pieces of 8 KiB, one every 125 ms: about 1.5 s
  server.add_slow("/paced", paced, 8 * 1024, std::chrono::milliseconds(125));
  FixtureResponse stops = FixtureResponse::text(std::string(128 * 1024, 's'));
  stops.chunk_size = 64 * 1024;  // the first half, then nothing for a minute
  stops.delay_between_chunks = std::chrono::seconds(60);
  server.add("/stops", stops);
  FixtureResponse silent = FixtureResponse::text("never");
  silent.delay_before_head = std::chrono::seconds(60);
  server.add("/silent", silent);

  auto overrides = server.network_overrides();
  overrides.total_timeout_seconds = 1;
  overrides.stall_seconds = 1;
  auto built = build_http_client(120, &overrides);
  ASSERT_TRUE(built.ok()) << built.error();
  const HttpClient& c = **built;
  constexpr FetchTexts kTexts{
      .send = "sin respuesta: {cause}", .read = "cortada: {cause}", .other = "otro: {cause}"};
  const auto fetch = [&](std::string_view path, TimeBound bound) {
    return fetch_to_memory(c, Fetch{.url = url(path),
                                    .allowed_hosts = kHosts,
                                    .max_bytes = 1 << 20,
                                    .time_bound = bound,
                                    .texts = &kTexts});
  };

  auto whole = fetch("/paced", TimeBound::Stall);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(*whole, paced);
  // The same body as a small answer still has the whole-request bound.
  auto small = fetch("/paced", TimeBound::WholeRequest);
  ASSERT_FALSE(small.ok());
  EXPECT_TRUE(small.error().starts_with("cortada: ")) << small.error();

  const std::string stalled = "el servidor dejó de enviar datos (menos de 1 KB/s durante 1 s)";
  auto cut = fetch("/stops", TimeBound::Stall);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), "cortada: " + stalled);
  auto unanswered = fetch("/silent", TimeBound::Stall);
  ASSERT_FALSE(unanswered.ok());
  EXPECT_EQ(unanswered.error(), "sin respuesta: " + stalled);

  // The verified download of a game file is such a file body.
  test::TempDir dir;
  auto verified = download_verified_file(c, url("/paced"), kHosts, dir / "paced.jar", sha1_hex(paced),
                                         "paced.jar", 1 << 20);
  ASSERT_TRUE(verified.ok()) << verified.error();
}

// A Location may be relative: it is read against the address that answered, and the address it
// gives is checked as every redirect is. One that is empty or blank names no target.
TEST_F(FetchTest, ARelativeLocationIsReadAgainstTheAddressThatAnswered) {
  server.add_body("/files/target.bin", "arrived");
  const struct {
    const char* location;  // from /files/dir/start
    const char* error;     // null: the target arrives
  } cases[] = {
      {"/files/target.bin", nullptr},
      {"../target.bin", nullptr},
      {"./../target.bin?v=1", nullptr},
      {"//piston-meta.mojang.com/files/target.bin", nullptr},
      {"https:/files/target.bin", nullptr},
      {"//evil.example/files/target.bin", "Origen remoto no autorizado: evil.example"},
      {"http://piston-meta.mojang.com/files/target.bin",
       "Solo se permite HTTPS: http://piston-meta.mojang.com/files/target.bin"},
      {"", "Redirección sin destino."},
      {" \t ", "Redirección sin destino."},
  };
  constexpr FetchTexts kTexts{.redirect_without_target = "Redirección sin destino."};
  auto c = client();
  for (const auto& tc : cases) {
    server.add_redirect("/files/dir/start", 302, tc.location);
    const std::size_t before = server.request_count();
    auto r = fetch_to_memory(*c, Fetch{.url = url("/files/dir/start"),
                                       .allowed_hosts = kHosts,
                                       .max_bytes = 1024,
                                       .max_requests = 3,
                                       .texts = &kTexts});
    if (!tc.error) {
      ASSERT_TRUE(r.ok()) << tc.location << ": " << r.error();
      EXPECT_EQ(*r, "arrived") << tc.location;
      EXPECT_EQ(server.requests().back().path, "/files/target.bin") << tc.location;
      EXPECT_EQ(server.request_count(), before + 2) << tc.location;
    } else {
      ASSERT_FALSE(r.ok()) << tc.location;
      EXPECT_EQ(r.error(), tc.error) << tc.location;
      EXPECT_EQ(server.request_count(), before + 1) << tc.location;
    }
  }
}

TEST_F(FetchTest, SendsTheProductUserAgentAndOnlyGet) {
  server.add_body("/ua", "ok");
  auto c = client();
  auto r = fetch_bytes_capped(*c, url("/ua?a=1#frag"), kHosts, 1024);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "ok");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].host, "piston-meta.mojang.com");
  EXPECT_EQ(reqs[0].query, "a=1");
  EXPECT_EQ(reqs[0].header("User-Agent"), "QuarnLauncher/0.2.0 (C++/Qt)");
}

TEST_F(FetchTest, NetworkFailuresBeforeTheHead) {
  server.add_body("/x", "x");
  // Connected to the right place but without trusting the test CA: the certificate is refused.
  framework::NetworkOverrides untrusted;
  untrusted.connect_to.push_back(server.connect_to(kHost));
  auto c = build_http_client(30, &untrusted);
  ASSERT_TRUE(c.ok());
  auto r = fetch_bytes_capped(**c, url("/x"), kHosts, 1024);
  ASSERT_FALSE(r.ok());
  // In the user's words, not libcurl's.
  EXPECT_EQ(r.error(), "Error de red: el certificado del servidor no es de confianza");

  // Nobody listening.
  framework::NetworkOverrides nowhere = server.network_overrides();
  nowhere.connect_to = {std::string(kHost) + ":443:127.0.0.1:1"};
  c = build_http_client(30, &nowhere);
  r = fetch_bytes_capped(**c, url("/x"), kHosts, 1024);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Error de red: no se pudo conectar con el servidor");
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(FetchTest, TheSystemCertificateStoreIsNotConsulted) {
  // OpenSSL's default store points at the test CA; the client must still refuse the server,
  // since it trusts only the compiled-in roots.
  server.add_body("/x", "x");
  const char* previous = std::getenv("SSL_CERT_FILE");
  const std::string saved = previous ? previous : "";
  setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
  setenv("SSL_CERT_DIR", server.ca_file().parent_path().c_str(), 1);
  framework::NetworkOverrides only_route;
  only_route.connect_to.push_back(server.connect_to(kHost));
  auto c = build_http_client(30, &only_route);
  ASSERT_TRUE(c.ok());
  auto r = fetch_bytes_capped(**c, url("/x"), kHosts, 1024);
  if (previous)
    setenv("SSL_CERT_FILE", saved.c_str(), 1);
  else
    unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Error de red: ")) << r.error();
}

TEST_F(FetchTest, AnyStatusGivesBackTheAnswerAndWordsItsBodyFaults) {
  const std::string twenty(20, 'r');
  server.add_status("/refused", 400, "why not");
  server.add_body("/fine", "success");
  server.add_status("/long", 403, twenty);
  server.add_redirect("/moved", 302, url("/fine"));
  server.add_false_length("/broken", 1000, "short");

  constexpr FetchTexts kTexts{.send = "sin respuesta: {cause}",
                              .read = "cortada: {cause}",
                              .declared_too_large = "más de {max_bytes} bytes",
                              .too_large = "creció más de {max_bytes} bytes",
                              .other = "otro: {cause}"};
  const struct {
    const char* path;
    AnyStatusOptions options;
    long status;
    std::optional<std::string> body;
    std::string body_fault;  // starts so
  } cases[] = {
      {"/refused", {}, 400, "why not", ""},
      {"/fine", {}, 200, "success", ""},
      {"/long", {}, 403, std::nullopt, "más de 10 bytes"},
      {"/long", {.cut_at_cap = true}, 403, std::string(10, 'r'), ""},
      {"/fine", {.cut_at_cap = true, .skip_success_body = true}, 200, std::nullopt, ""},
      {"/refused", {.skip_success_body = true}, 400, "why not", ""},
      // A redirect is an answer like any other: nothing is followed.
      {"/moved", {}, 302, "redirect", ""},
      {"/broken", {.cut_at_cap = true}, 200, std::nullopt, "cortada: "},
  };
  auto c = client();
  for (const auto& tc : cases) {
    const Fetch fetch{.url = url(tc.path), .allowed_hosts = kHosts, .max_bytes = 10, .texts = &kTexts};
    const std::size_t before = server.request_count();
    auto r = fetch_any_status(*c, fetch, tc.options);
    ASSERT_TRUE(r.ok()) << tc.path << ": " << r.error();
    EXPECT_EQ(r->status, tc.status) << tc.path;
    EXPECT_EQ(r->body, tc.body) << tc.path;
    EXPECT_TRUE(r->body_fault.starts_with(tc.body_fault)) << tc.path << ": " << r->body_fault;
    EXPECT_EQ(r->body_fault.empty(), tc.body_fault.empty()) << tc.path;
    EXPECT_EQ(server.request_count(), before + 1) << tc.path;
  }

  // No answer, or an address outside the list, is the fetch's own failure.
  framework::NetworkOverrides nowhere = server.network_overrides();
  nowhere.connect_to = {std::string(kHost) + ":443:127.0.0.1:1"};
  auto unreachable = build_http_client(30, &nowhere);
  ASSERT_TRUE(unreachable.ok());
  auto r =
      fetch_any_status(**unreachable, Fetch{.url = url("/fine"), .allowed_hosts = kHosts, .texts = &kTexts});
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("sin respuesta: ")) << r.error();
  r = fetch_any_status(*c, Fetch{.url = "https://evil.example/x", .allowed_hosts = kHosts, .texts = &kTexts});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Origen remoto no autorizado: evil.example");
}

}  // namespace

}  // namespace fetch_test
