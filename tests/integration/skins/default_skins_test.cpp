// Default skins from the texture mirror, served by the loopback fixture server under the real host
// name.
#include <gtest/gtest.h>

#include "security/digest.h"
#include "skin_pngs.h"
#include "skins_env.h"
#include "support/https_fixture_server.h"

namespace default_skins_test {

using namespace quarn;

namespace {

using Json = nlohmann::json;

constexpr const char* kMirrorHost = "raw.githubusercontent.com";
const std::string kPlayerTextures =
    "/InventivetalentDev/minecraft-assets/1.21.4/assets/minecraft/textures/entity/player/";

class DefaultSkins : public test::SkinsEnv {
 protected:
  // The app's requests go to the fixture server from here on, while the code under test still asks
  // for the real host.
  void SetUp() override { app.set_network_overrides(server.network_overrides()); }

  Result<Json> download(const std::string& name, const std::string& model) {
    return call("download_default_skin", {{"name", name}, {"model", model}});
  }

  test::HttpsFixtureServer server;
};

TEST_F(DefaultSkins, FetchesTheTextureOfTheCanonicalName) {
  // The name is trimmed and matched in any case: "  STEVE " is fetched as steve.png and stored as
  // "Steve". The model picks the folder, "classic" the wide one and "slim" the slim one. The
  // height of 32 covers the other size that is accepted.
  struct Case {
    std::string name, model, path, stored;
    int height;
  } cases[] = {
      {"alex", "slim", "slim/alex.png", "Alex", 64},
      {"  STEVE ", "classic", "wide/steve.png", "Steve", 64},
      {"mAkEnA", "classic", "wide/makena.png", "Makena", 32},
      {"Efe", "slim", "slim/efe.png", "Efe", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = test::skin_png(64, c.height);
    server.add_body(kPlayerTextures + c.path, png, "image/png");
    // Forgets the requests of earlier cases, so that the count of 1 below belongs to this download
    // alone.
    server.clear_requests();
    auto r = download(c.name, c.model);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)["name"], c.stored);
    EXPECT_EQ((*r)["model"], c.model);
    EXPECT_EQ((*r)["dataUrl"], "data:image/png;base64," + security::base64_encode(png));
    // The file is named after the entry's id and holds the served bytes unchanged.
    EXPECT_EQ(read(skins() / ((*r)["id"].get<std::string>() + ".png")), png);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].host, kMirrorHost);
    EXPECT_EQ(requests[0].path, kPlayerTextures + c.path);
  }
  // Each download is a new entry, even of the same skin.
  auto again = download("alex", "slim");
  ASSERT_TRUE(again.ok()) << again.error();
  // Four from the cases above and the repeated alex.
  EXPECT_EQ(call("list_saved_skins")->size(), 5u);
}

// The name is checked before the model, so "Herobrine" with "wide" reports the name. "wide" is a
// folder of the mirror but not a model, and "Slim" shows that models, unlike names, must match in
// case.
TEST_F(DefaultSkins, NameAndModelAreCheckedBeforeAnyRequest) {
  struct Case {
    std::string name, model, error;
  } cases[] = {
      {"Herobrine", "classic", "Skin predeterminada desconocida."},
      {"", "classic", "Skin predeterminada desconocida."},
      {"Ste ve", "classic", "Skin predeterminada desconocida."},
      {"Herobrine", "wide", "Skin predeterminada desconocida."},
      {"alex", "wide", "Modelo de skin inválido (usa 'classic' o 'slim')."},
      {"alex", "Slim", "Modelo de skin inválido (usa 'classic' o 'slim')."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + "/" + c.model);
    EXPECT_EQ(download(c.name, c.model).error(), c.error);
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(DefaultSkins, FailedFetchesAddNothing) {
  const std::string path = kPlayerTextures + "wide/kai.png";
  // 1'048'577 is 1 MiB plus one byte. A declared length over the limit and a chunked body that
  // grows past it are refused with different messages, the second only while the body is being
  // read.
  struct Case {
    const char* label;
    std::function<void()> serve;
    std::string error;
  } cases[] = {
      {"not found", [&] { server.add_status(path, 404); }, "El servidor remoto devolvió HTTP 404 Not Found"},
      {"a redirect is not followed",
       [&] { server.add_redirect(path, 302, "https://raw.githubusercontent.com/elsewhere.png"); },
       "El servidor remoto devolvió HTTP 302 Found"},
      {"declared over 1 MiB", [&] { server.add_false_length(path, 1'048'577, "x"); },
       "La respuesta supera el tamaño máximo permitido."},
      {"grows over 1 MiB", [&] { server.add_chunked(path, std::string(1'048'577, 'x')); },
       "La respuesta excedió el límite máximo de bytes."},
      {"not a picture", [&] { server.add_body(path, "<html>rate limited</html>", "text/html"); },
       "El archivo seleccionado no es una imagen PNG válida."},
      {"the wrong size", [&] { server.add_body(path, test::skin_png(128, 128), "image/png"); },
       "Dimensiones inválidas (128x128). Minecraft requiere 64x64 o 64x32 píxeles."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one path, so each sets its answer just before its own download and not when
    // the table is built.
    c.serve();
    EXPECT_EQ(download("Kai", "classic").error(), c.error);
  }
  // Checked after all the cases: neither the list nor the directory may keep a trace of a failed
  // download.
  EXPECT_EQ(*call("list_saved_skins"), Json::array());
  EXPECT_TRUE(skin_files().empty());
}

}  // namespace

}  // namespace default_skins_test
