/*
 * Runs the four-step sign-in chain against a local fixture server and checks two sides of it: the
 * requests that arrive and the account, tokens or Spanish error text that comes out. The steps are
 * user authentication, XSTS, Minecraft login and profile, and answers of earlier steps feed the
 * later requests, so several tests show that a refusal stopped the chain by finding no request at
 * the next path. The tables of cases replace the answer of a single route, run the whole chain
 * again and leave the other routes as they were. The server's request log is shared by the cases
 * of a test, so it has to be cleared before a run whose requests are inspected.
 */
#include <gtest/gtest.h>

#include "auth/identity_chain.h"
#include "chain_fixture.h"

namespace identity_chain_test {

using namespace quarn;
using test::ChainTest;

// Bodies are compared as text, not as parsed JSON, so member order and the absence of blanks are
// part of what is checked.
TEST_F(ChainTest, FullChainSendsExactRequestsAndBuildsTheResult) {
  auto result = run_chain("azure_device");
  ASSERT_TRUE(result.ok()) << result.error();

  // The expected tokens are read from the same fixture bodies the server answers with, so the test
  // follows the fixtures if those change.
  const std::string xbl_token = json_member(user_auth, "Token");
  const std::string xsts_token = json_member(xsts, "Token");
  const std::string mc_token = json_member(login, "access_token");
  auto reqs = server.requests();
  // Has to be fatal: the lines below index reqs[0] to reqs[3] and would read past the end of a
  // shorter log.
  ASSERT_EQ(reqs.size(), 4u);

  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].host, "user.auth.xboxlive.com");
  EXPECT_EQ(reqs[0].path, "/user/authenticate");
  EXPECT_EQ(
      reqs[0].body,
      R"({"Properties":{"AuthMethod":"RPS","SiteName":"user.auth.xboxlive.com","RpsTicket":"d=MS-TOKEN"},)"
      R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
  EXPECT_EQ(reqs[0].header("Accept"), "application/json");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");

  EXPECT_EQ(reqs[1].host, "xsts.auth.xboxlive.com");
  EXPECT_EQ(reqs[1].path, "/xsts/authorize");
  // The token of the first answer goes into an array of one element, so the brackets are part of
  // the expected text.
  EXPECT_EQ(reqs[1].body, R"({"Properties":{"SandboxId":"RETAIL","UserTokens":[")" + xbl_token +
                              R"("]},"RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
  EXPECT_EQ(reqs[1].header("Accept"), "application/json");

  // The user hash comes from the Xbox Live answer (23423…), not from the XSTS one (34534…).
  EXPECT_EQ(reqs[2].host, "api.minecraftservices.com");
  EXPECT_EQ(reqs[2].path, "/authentication/login_with_xbox");
  // Two different answers meet here: the hash before the semicolon is the one of the first step,
  // the token after it the one of the second.
  EXPECT_EQ(reqs[2].body, R"({"identityToken":"XBL3.0 x=23423423423423423;)" + xsts_token + R"("})");
  EXPECT_EQ(reqs[2].header("Content-Type"), "application/json");

  EXPECT_EQ(reqs[3].method, "GET");
  EXPECT_EQ(reqs[3].path, "/minecraft/profile");
  // The profile request carries the Minecraft access token, not the Xbox or XSTS one.
  EXPECT_EQ(reqs[3].header("Authorization"), "Bearer " + mc_token);
  EXPECT_EQ(reqs[3].body, "");

  // Covers all four steps at once; the path is printed because the loop gives no other hint of
  // which request failed.
  for (const auto& r : reqs) EXPECT_EQ(r.header("User-Agent"), "QuarnLauncher/0.2.0") << r.path;

  // The account's time is in milliseconds, the tokens' expiry in seconds: both start from kNow,
  // one multiplied by 1000, the other moved a day (86400 s) ahead.
  EXPECT_EQ(result->account,
            (auth::Account{profile_id, "Example", auth::AccountKind::Microsoft, kNow * 1000}));
  EXPECT_EQ(result->tokens, (auth::MicrosoftTokens{"MS-TOKEN", "MS-REFRESH", mc_token, kNow + 86400,
                                                   "client-1", "azure_device"}));
}

// The flow decides the first ticket prefix: "t=" for live_webview, "d=" for azure_device and for
// an unknown flow. Only a 400 leads to a second try, with the other prefix, and there is no third.
// With live_webview and {400, 503} the server sees t= and then d=, and the error names 503, the
// status of the last try. A 401, 302 or 500 ends the chain after one request.
TEST_F(ChainTest, UserAuthenticationTicketsAndTheSingleRetry) {
  const std::string refused = "Xbox Live rechazó la autenticación (HTTP ";
  struct Case {
    std::string flow;
    // One status for each request expected at this route, in the order they are answered.
    std::vector<int> statuses;
    std::vector<std::string> tickets;  // in the order sent
    std::string error;                 // empty: the chain succeeds
  } cases[] = {
      {"live_webview", {200}, {"t=MS-TOKEN"}, ""},
      {"live_webview", {400, 200}, {"t=MS-TOKEN", "d=MS-TOKEN"}, ""},
      {"azure_device", {400, 200}, {"d=MS-TOKEN", "t=MS-TOKEN"}, ""},
      {"something_else", {200}, {"d=MS-TOKEN"}, ""},
      {"azure_device", {401}, {"d=MS-TOKEN"}, refused + "401 Unauthorized)."},
      {"azure_device", {400, 400}, {"d=MS-TOKEN", "t=MS-TOKEN"}, refused + "400 Bad Request)."},
      {"live_webview", {400, 503}, {"t=MS-TOKEN", "d=MS-TOKEN"}, refused + "503 Service Unavailable)."},
      {"azure_device", {302}, {"d=MS-TOKEN"}, refused + "302 Found)."},
      {"azure_device", {500}, {"d=MS-TOKEN"}, refused + "500 Internal Server Error)."},
      {"azure_device", {599}, {"d=MS-TOKEN"}, refused + "599 <unknown status code>)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flow + " " + std::to_string(c.statuses.front()));
    // Without this the tickets of the previous case would be counted again below.
    server.clear_requests();
    // All the answers of a case carry the same good body, so only the status can make the step
    // fail.
    serve_sequence("/user/authenticate", c.statuses, user_auth);
    auto result = run_chain(c.flow);
    // Success is mapped to an empty text, so a single comparison covers both kinds of case and
    // prints the unexpected error if there is one.
    EXPECT_EQ(result.ok() ? "" : result.error(), c.error);

    // The tickets are taken from the parsed bodies in order of arrival, which checks the prefix,
    // the order and the number of tries together.
    std::vector<std::string> sent;
    for (const auto& r : requests_to("/user/authenticate"))
      sent.push_back(nlohmann::json::parse(r.body)["Properties"]["RpsTicket"]);
    EXPECT_EQ(sent, c.tickets);
    // A redirect is never followed, and a refused step ends the chain.
    EXPECT_TRUE(requests_to("/elsewhere").empty());
    // The next step is reached once after a success, even when it took two tries, and not at all
    // after a refusal.
    EXPECT_EQ(requests_to("/xsts/authorize").size(), c.error.empty() ? 1u : 0u);
  }
}

// All of these answers come with a success status, so it is the body that decides. An empty "xui"
// list is well-formed and gets a message of its own, while a missing member, a repeated member or
// text that is not JSON is reported as an invalid answer followed by the reader's description.
TEST_F(ChainTest, UnusableUserAuthenticationAnswers) {
  struct Case {
    std::string body;
    // Empty means the chain must succeed; otherwise only the start is given, since the reader's
    // wording after it may vary.
    std::string error_start;
  } cases[] = {
      {R"({"Token":"t","DisplayClaims":{"xui":[]}})", "Xbox Live no devolvió el identificador UHS."},
      {R"({"Token":"t","DisplayClaims":{"xui":[{"uhs":"first"},{"uhs":"second"}]}})", ""},
      {R"({"Token":"t"})", "Respuesta inválida de Xbox Live: missing field `DisplayClaims`"},
      {R"({"Token":"t","DisplayClaims":{"xui":[{}]}})",
       "Respuesta inválida de Xbox Live: missing field `uhs`"},
      {"<html>oops</html>", "Respuesta inválida de Xbox Live: "},
      {R"({"Token":"t","Token":"u","DisplayClaims":{"xui":[{"uhs":"h"}]}})",
       "Respuesta inválida de Xbox Live: duplicate field `Token`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server.clear_requests();
    serve_json("/user/authenticate", c.body);
    auto result = run_chain("azure_device");
    if (c.error_start.empty()) {
      ASSERT_TRUE(result.ok()) << result.error();
      auto login_req = requests_to("/authentication/login_with_xbox");
      ASSERT_EQ(login_req.size(), 1u);
      // With two entries in "xui" the first hash is the one used; the semicolon in the search
      // ensures that the whole value matches.
      EXPECT_NE(login_req[0].body.find("x=first;"), std::string::npos);
    } else {
      ASSERT_FALSE(result.ok());
      // rfind with position 0 can only match at the very start, so a result of 0 means "begins
      // with".
      EXPECT_EQ(result.error().rfind(c.error_start, 0), 0u) << result.error();
    }
  }
}

// How the refusal text is chosen: known XErr codes get a fixed sentence; another code on a 401
// with a Message gives both, and on a 403 without one only the code. An empty object counts as
// code 0. An XErr that is a string or negative, or a body that is not JSON, falls back to the
// generic text with the HTTP status. The codes, such as 2148916233, are above 2147483647 and do
// not fit a signed 32-bit integer.
TEST_F(ChainTest, XstsRefusals) {
  const std::string generic = "XSTS rechazó la solicitud (HTTP ";
  struct Case {
    int status;
    std::string body;
    std::string error;
  } cases[] = {
      {401,
       R"({"Identity":"0","XErr":2148916233,"Message":"","Redirect":"https://start.ui.xboxlive.com/CreateAccount"})",
       "Esta cuenta de Microsoft no tiene un perfil de Xbox Live. Crea uno en xbox.com e inténtalo de "
       "nuevo."},
      {401, R"({"XErr":2148916235})", "Xbox Live no está disponible en tu región."},
      {401, R"({"XErr":2148916236})", "Esta cuenta requiere verificación de edad en Xbox Live."},
      {401, R"({"XErr":2148916237})", "Esta cuenta requiere verificación de edad en Xbox Live."},
      {401, R"({"XErr":2148916238})",
       "La cuenta pertenece a un menor de edad y debe añadirse a una familia Microsoft."},
      {401, R"({"XErr":2148916234,"Message":"Cuenta suspendida"})",
       "Error XSTS (2148916234): Cuenta suspendida"},
      {403, R"({"XErr":2148916234})", "Error de autorización XSTS (2148916234)."},
      {401, R"({})", "Error de autorización XSTS (0)."},
      {401, R"({"XErr":"2148916233"})", generic + "401 Unauthorized)."},
      {401, R"({"XErr":-1})", generic + "401 Unauthorized)."},
      {401, "<html><body>Unauthorized</body></html>", generic + "401 Unauthorized)."},
      {500, "", generic + "500 Internal Server Error)."},
      {302, "", generic + "302 Found)."},
      {200, R"({"Token":"x"})", "Respuesta inválida de XSTS: missing field `DisplayClaims`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server.clear_requests();
    // Only the second step is replaced; the first one keeps its good answer so that the chain gets
    // this far.
    serve("/xsts/authorize", c.status, c.body);
    auto result = run_chain("azure_device");
    ASSERT_FALSE(result.ok());
    // Compares the start only, because the last case ends in the reader's description. Cutting the
    // text, unlike a search, prints both sides when they differ.
    EXPECT_EQ(result.error().substr(0, c.error.size()), c.error);
    EXPECT_TRUE(requests_to("/authentication/login_with_xbox").empty());
  }
}

// A refused login repeats the server's body in the error, cut to 240 characters and with
// ill-formed bytes replaced. The one exception is a 403 whose body has the registration text in
// its exact case: the same body on a 401, or in lower case on a 403, is repeated like any other.
TEST_F(ChainTest, MinecraftLoginRefusals) {
  const std::string app_registration =
      "Tu Azure Client ID aún no cuenta con la aprobación de Mojang/Minecraft para autenticación de terceros "
      "(https://aka.ms/mce-reviewappid). Registra la aprobación o usa un Client ID autorizado.";
  const std::string invalid_registration =
      R"({"path":"/authentication/login_with_xbox","errorMessage":"Invalid app registration, see https://aka.ms/AppRegInfo for more information"})";
  // 1000 characters, two-byte ones among them: the message keeps exactly the first 240 characters.
  std::string long_body;
  // 500 pairs make 1000 characters but 1500 bytes, since "ñ" takes two bytes in UTF-8.
  for (int i = 0; i < 500; ++i) long_body += "añ";
  std::string first_240;
  // 120 pairs are 240 characters in 360 bytes. A cut at 240 bytes would keep only 160 characters,
  // so the case tells the two ways of counting apart.
  for (int i = 0; i < 120; ++i) first_240 += "añ";
  const std::string refused = "Minecraft Services rechazó el inicio de sesión (HTTP ";
  // U+FFFD in UTF-8. In the case below that uses it, the input is split into separate literals
  // because "b" and "c" are hex digits and would otherwise be taken into the escape before them.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    int status;
    std::string body;
    std::string error;
  } cases[] = {
      {403, invalid_registration, app_registration},
      {401, invalid_registration, refused + "401 Unauthorized): " + invalid_registration},
      {403, R"({"errorMessage":"invalid app registration"})",
       refused + R"(403 Forbidden): {"errorMessage":"invalid app registration"})"},
      {429, long_body, refused + "429 Too Many Requests): " + first_240},
      {500, "bad \xff\xfe bytes", refused + "500 Internal Server Error): bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},
      // One U+FFFD per maximal ill-formed part: an encoded surrogate is three, stray
      // continuation bytes one each, a cut-off character one.
      {500,
       "a\xED\xA0\x80"
       "b\x80\x80"
       "c\xE2\x82",
       refused + "500 Internal Server Error): a" + fffd + fffd + fffd + "b" + fffd + fffd + "c" + fffd},
      {500, "", refused + "500 Internal Server Error): "},
      {200, R"({"access_token":"x"})",
       "Respuesta inválida de Minecraft Services: missing field `expires_in`"},
      {200, R"({"access_token":"x","expires_in":-5})", "Respuesta inválida de Minecraft Services: "},
      // An expiry past the largest representable time is not accepted.
      {200, R"({"access_token":"x","expires_in":18446744073709551615})",
       "Respuesta inválida de Minecraft Services: expires_in fuera de rango"},
  };
  for (const auto& c : cases) {
    // Keeps the trace of the 1500-byte body short.
    SCOPED_TRACE(c.body.substr(0, 60));
    server.clear_requests();
    serve("/authentication/login_with_xbox", c.status, c.body);
    auto result = run_chain("azure_device");
    ASSERT_FALSE(result.ok());
    // Texts that end in the reader's description are compared by their start, the others whole.
    if (c.error.back() == ' ' || c.error.back() == '`') {
      EXPECT_EQ(result.error().rfind(c.error, 0), 0u) << result.error();
    } else {
      EXPECT_EQ(result.error(), c.error);
    }
    // Cases with status 200 are left out: they fail on the content of the answer, not on a refusal
    // by the service.
    if (c.status != 200) {
      EXPECT_TRUE(requests_to("/minecraft/profile").empty());
    }
  }
}

// Only the last step varies. A 404 is read as an account without a licence, other refusals give
// the status, and a 200 still has to carry a usable profile. The request log is not looked at, so
// it is not cleared.
TEST_F(ChainTest, ProfileAnswers) {
  struct Case {
    int status;
    std::string body;
    std::string error;
  } cases[] = {
      {404, R"({"path":"/minecraft/profile","errorType":"NOT_FOUND"})",
       "Esta cuenta de Microsoft no tiene una licencia de Minecraft: Java Edition."},
      {500, "", "No se pudo obtener el perfil de Minecraft (HTTP 500 Internal Server Error)."},
      {401, "", "No se pudo obtener el perfil de Minecraft (HTTP 401 Unauthorized)."},
      {302, "", "No se pudo obtener el perfil de Minecraft (HTTP 302 Found)."},
      {200, R"({"id":"abc"})", "Perfil de Minecraft inválido: missing field `name`"},
      {200, "[]", "Perfil de Minecraft inválido: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    serve("/minecraft/profile", c.status, c.body);
    auto result = run_chain("azure_device");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().substr(0, c.error.size()), c.error);
  }
}

// Every answer of the sign-in code is read under 1 MiB: a larger one is refused, announced or not,
// instead of being held in memory.
TEST_F(ChainTest, AnswersAreReadUnderACap) {
  const std::uint64_t cap = auth::kAuthMaxBodyBytes;
  // The limit is inclusive: a body of exactly the cap passes, and one byte more is refused.
  std::string exact = user_auth;
  exact.resize(cap, ' ');  // valid JSON padded with blanks to exactly the cap
  serve_json("/user/authenticate", exact);
  auto ok = run_chain("azure_device");
  EXPECT_TRUE(ok.ok()) << ok.error();

  std::string over = user_auth;
  over.resize(cap + 1, ' ');
  // A chunked answer announces no length, so its size shows only while it is being read.
  server.add_chunked("/user/authenticate", over);
  auto chunked = run_chain("azure_device");
  ASSERT_FALSE(chunked.ok());
  // A body over the cap is reported with the same opening as one that cannot be parsed.
  EXPECT_EQ(chunked.error().rfind("Respuesta inválida de Xbox Live: ", 0), 0u) << chunked.error();

  // Announces 64 GiB while sending just the small fixture body: the refusal must come without that
  // much data ever arriving.
  server.add_false_length("/user/authenticate", 64ull * 1024 * 1024 * 1024, user_auth);
  auto declared = run_chain("azure_device");
  ASSERT_FALSE(declared.ok());
  EXPECT_EQ(declared.error().rfind("Respuesta inválida de Xbox Live: ", 0), 0u) << declared.error();
}

TEST_F(ChainTest, UnreachableServiceIsAConnectionError) {
  // Every sign-in host sent to a port where nothing listens.
  framework::NetworkOverrides dead = overrides;
  // The copy still maps the hosts to the running server; those entries have to go, or they would
  // stand beside the dead ones.
  dead.connect_to.clear();
  for (const char* host : {"user.auth.xboxlive.com", "xsts.auth.xboxlive.com", "api.minecraftservices.com"})
    dead.connect_to.push_back(std::string(host) + ":443:127.0.0.1:1");
  // The client is built from a pointer to the local overrides, which stay alive until the end of
  // the test.
  auto client_dead = auth::build_auth_http_client(&dead);
  ASSERT_TRUE(client_dead.ok());
  // The first star opens the result, the second the pointer inside it. The clock is fixed, though
  // the chain fails at its first step.
  auto result =
      auth::authenticate_minecraft(**client_dead, "T", "", "c", "azure_device", [] { return kNow; });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("Error al conectar con Xbox Live: ", 0), 0u) << result.error();
  // Some detail of the failed connection must follow the fixed opening.
  EXPECT_GT(result.error().size(), std::string("Error al conectar con Xbox Live: ").size());
}

}  // namespace identity_chain_test
