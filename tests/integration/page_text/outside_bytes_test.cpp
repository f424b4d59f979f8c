// Bytes from outside that are not UTF-8 (a name in an archive, the path of a data folder made
// under an older Latin-1 home folder) on their way to the page, through the commands as the page
// calls them: every answer and every event payload arrives as a value, never a null put in its
// place, in valid UTF-8 (each ill-formed part one U+FFFD); a value that a record would keep is
// refused where it comes in, so that every record written reads back.
#include <gtest/gtest.h>

#include <functional>

#include "base/utf8.h"
#include "integration/install/synthetic_version.h"
#include "json/json.h"
#include "skin_pngs.h"
#include "support/command_harness.h"
#include "support/event_recorder.h"

namespace outside_bytes_test {

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

class PageText : public ::testing::Test {
 protected:
  void SetUp() override { app.set_network_overrides(server.network_overrides()); }

  test::CommandAnswer call(const std::string& command, Json args) {
    return commands.call(app, command, std::move(args));
  }
  Json ok(const std::string& command, Json args) {
    test::CommandAnswer a = call(command, std::move(args));
    EXPECT_TRUE(a.ok) << command << ": " << a.text();
    return page(a.value);
  }

  // A value as the page receives it: the writer's text, read back.
  static Json page(const nlohmann::ordered_json& value) {
    const std::string text = json::to_json(value);
    EXPECT_TRUE(is_valid_utf8(text)) << text;
    Json read = Json::parse(text, nullptr, false);
    EXPECT_FALSE(read.is_discarded()) << text;
    return read;
  }

  // A version whose one native jar holds an entry whose name is not UTF-8 and climbs out of the
  // folder: the path check refuses it and the installation fails with the name in its text.
  void publish_version_with_native(const std::string& id, const std::string& entry) {
    const std::string jar = test::zip_bytes({{entry, "native"}});
    const std::string url = "https://libraries.minecraft.net/n/n/1/n-1-natives-linux.jar";
    const std::string jar_sha1 = mirror.serve(url, jar);
    const std::string client_sha1 =
        mirror.serve("https://piston-data.mojang.com/v1/objects/" + id + "/client.jar", "c");
    const std::string index_url = "https://piston-meta.mojang.com/v1/packages/" + id + "/index.json";
    const std::string index_sha1 = mirror.serve(index_url, R"({"objects":{}})");
    mirror.publish_version(
        id,
        {{"id", id},
         {"downloads",
          {{"client",
            {{"url", "https://piston-data.mojang.com/v1/objects/" + id + "/client.jar"},
             {"sha1", client_sha1}}}}},
         {"assetIndex", {{"id", "idx"}, {"url", index_url}, {"sha1", index_sha1}}},
         {"libraries",
          Json::array(
              {{{"name", "n:n:1"},
                {"natives", {{"linux", "natives-linux"}}},
                {"downloads",
                 {{"classifiers",
                   {{"natives-linux",
                     {{"url", url}, {"path", "n/n/1/n-1-natives-linux.jar"}, {"sha1", jar_sha1}}}}}}}}})}});
  }

  // A gallery skin and an offline account, made through their commands.
  std::pair<std::string, std::string> skin_and_offline_account() {
    const fs::path source = root.path() / "skin.png";
    std::ofstream(source, std::ios::binary) << test::skin_png(64, 64);
    const Json skin =
        ok("import_local_skin", {{"sourcePath", source.string()}, {"name", "Mía"}, {"model", "classic"}});
    const Json store = ok("create_offline_account", {{"username", "Jugador"}});
    return {skin["id"], store["accounts"][0]["id"]};
  }

  test::TempDir root;
  const fs::path data = root.path() / "datos-\xF1";  // an older home folder's Latin-1 name
  test::HttpsFixtureServer server;
  test::Mirror mirror{server};
  test::EventRecorder app{data};
  test::CommandHarness commands;
};

// One source of outside bytes: it runs the commands that meet them, the last one refused with a
// text that shows them; `after` checks what the events and the disk hold then.
struct Source {
  const char* what;
  std::function<test::CommandAnswer()> run;
  std::string refusal;          // the last answer: this failure's text, as the page reads it
  std::function<void()> after;  // what must hold on disk and in the events afterwards
};

TEST_F(PageText, EveryAnswerAndEventArrivesAsValidText) {
  std::string skin_id, account_id;
  const std::vector<Source> sources = {
      {"a native jar's entry name, refused by the path check",
       [&] {
         publish_version_with_native("nat", "../lib\xFF.so");
         const Json created =
             ok("create_instance", {{"payload", {{"name", "N"}, {"version", "nat"}, {"loader", "Vanilla"}}}});
         return call("install_minecraft_instance", {{"instanceId", created["id"]},
                                                    {"mcVersion", "nat"},
                                                    {"loader", "Vanilla"},
                                                    {"loaderVersion", nullptr}});
       },
       "Segmento de ruta no permitido: ../lib" + kReplacement + ".so",
       [&] {
         // The page leaves the last phase for the error only when the last event says so.
         const auto events = app.events_named("install-progress");
         ASSERT_FALSE(events.empty());
         const Json& last = events.back().payload;
         ASSERT_TRUE(last.is_object()) << events.back().payload_text;
         EXPECT_EQ(last["status"], "error");
         EXPECT_EQ(last["error"], "Segmento de ruta no permitido: ../lib" + kReplacement + ".so");
       }},
      {"the data folder's path, in the agent argument of an offline skin",
       [&] {
         std::tie(skin_id, account_id) = skin_and_offline_account();
         return call("apply_skin", {{"skinId", skin_id},
                                    {"accountId", account_id},
                                    {"model", "slim"},
                                    {"offlineProvider", "littleskin"}});
       },
       "No se pudo guardar asignación local: la ruta de la carpeta de datos no es texto UTF-8 válido",
       [&] {
         // Nothing was stored; without the argument the assignment is stored and reads back.
         EXPECT_TRUE(ok("get_account_local_skin", {{"accountId", account_id}}).is_null());
         const Json applied = ok("apply_skin", {{"skinId", skin_id},
                                                {"accountId", account_id},
                                                {"model", "slim"},
                                                {"offlineProvider", nullptr}});
         EXPECT_EQ(applied["javaArguments"], Json::array());
         const Json stored = ok("get_account_local_skin", {{"accountId", account_id}});
         ASSERT_TRUE(stored.is_object());
         EXPECT_EQ(stored["skin"]["id"], skin_id);
         EXPECT_EQ(stored["skin"]["model"], "slim");
       }},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.what);
    app.clear();
    const test::CommandAnswer answer = source.run();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(page(answer.value), source.refusal);
    // Every event is a value in valid UTF-8; only instances-changed carries none by design.
    for (const test::RecordedEvent& event : app.events()) {
      EXPECT_TRUE(is_valid_utf8(event.payload_text)) << event.name;
      if (event.name != "instances-changed") {
        EXPECT_TRUE(event.payload.is_object()) << event.name << ": " << event.payload_text;
      }
    }
    source.after();
  }
}

}  // namespace

}  // namespace outside_bytes_test
