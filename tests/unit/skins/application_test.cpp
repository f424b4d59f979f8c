/*
 * Runs the apply_skin and get_account_local_skin commands against real files in a test data folder
 * and checks their answers, their error texts and the assignment file they share. The fixture
 * first registers an offline account and imports one gallery skin; apply() then sends a request,
 * and the outcome is read back through local_skin() or straight from the file. Several tests plant
 * damaged records or put other kinds of file in place of a record, to pin down which check answers
 * first. Refused requests are also checked for what they leave on disk.
 */
#include <gtest/gtest.h>

#include "platform/uuid.h"
#include "skin_pngs.h"
#include "skins/checks.h"
#include "skins_env.h"
#include "support/fifo.h"

namespace application_test {

using namespace quarn;
namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

// These texts are compared whole, so a change of wording in the commands has to be repeated here.
constexpr const char* kLocalMessage = "Skin guardada para este perfil local. Visible en Quarn Launcher.";
constexpr const char* kProviderMessage =
    "Skin guardada localmente y argumento authlib-injector preparado para el proveedor seleccionado.";
constexpr const char* kUnknownProvider = "Proveedor externo de skins no admitido.";

// Google Test builds a new object of this class for each test, so account id and imported skin are
// made afresh and no test sees the ids of another.
class Application : public test::SkinsEnv {
 protected:
  // The folder name is a parameter so that a derived fixture can run the same commands under a
  // data path with an unusual character.
  explicit Application(const std::string& data_name = "data") : SkinsEnv(data_name) {}
  void SetUp() override {
    // offline_id can be used here because members are initialised before SetUp() runs.
    accounts({{offline_id, "Steve", auth::AccountKind::Offline, 1700000000000}});
    skin = import(test::skin_png(64, 64), "Mía", "classic");
    skin_id = skin["id"];
  }

  // Sends apply_skin with defaults for what a test does not care about: an empty account stands
  // for offline_id, and the provider is null.
  Result<Json> apply(const std::string& id, const std::string& model, Json provider = Json(),
                     const std::string& account = "") {
    Json args = {{"skinId", id}, {"accountId", account.empty() ? offline_id : account}, {"model", model}};
    // A discarded value leaves the key out altogether, while a null is sent as null. That lets the
    // tests tell a missing argument from an empty one.
    if (!provider.is_discarded()) args["offlineProvider"] = provider;
    return call("apply_skin", args);
  }

  // Assignments lie in the same folder as the gallery's records, and there is one per account, so
  // applying again overwrites it. The prefix keeps them apart from records, which are named by the
  // bare skin id.
  fs::path assignment() const { return skins() / ("account-" + offline_id + ".json"); }
  Result<Json> local_skin(const std::string& account) {
    return call("get_account_local_skin", {{"accountId", account}});
  }

  // Builds the expected argument independently of the command: the path of the jar under the data
  // folder, then "=", then the service's base address as the agent's option.
  static std::string agent_argument(const fs::path& data, const std::string& base) {
    return "-javaagent:" + (data / "agents" / "authlib-injector.jar").string() + "=" + base;
  }

  const std::string offline_id = platform::new_uuid_v4();
  Json skin;
  std::string skin_id;
};

TEST_F(Application, OfflineAccountWithoutServiceKeepsTheSkinLocally) {
  const Json absent(Json::value_t::discarded);
  // Key left out, null and empty string must all mean that no service is chosen, and all three are
  // stored as an empty provider.
  for (const Json& provider : {absent, Json(), Json("")}) {
    SCOPED_TRACE(provider.dump());
    auto r = apply(skin_id, "slim", provider);
    ASSERT_TRUE(r.ok()) << r.error();
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    EXPECT_EQ(*r, (Json{{"message", kLocalMessage}, {"javaArguments", Json::array()}}));

    // The assignment holds a copy of the skin with the requested model in place of the imported
    // one, here "slim" over "classic".
    Json applied = skin;
    applied["model"] = "slim";
    const Json expected = {{"skin", applied}, {"provider", ""}, {"javaArguments", Json::array()}};
    const std::string text = read(assignment());
    // Json sorts its members, so the parsed comparison below cannot see their order or the
    // indentation. The start of the raw text is therefore checked by itself.
    EXPECT_EQ(text.rfind("{\n  \"skin\": {\n    \"id\": \"" + skin_id + "\",", 0), 0u) << text;
    EXPECT_EQ(Json::parse(text), expected);
    EXPECT_EQ(*local_skin(offline_id), expected);
  }
  // The gallery entry keeps its own model; no temporary file is left.
  EXPECT_EQ(Json::parse(read(skins() / (skin_id + ".json")))["model"], "classic");
  // The three files are the skin's record, its texture and the one assignment, which all three
  // rounds wrote to.
  EXPECT_EQ(skin_files().size(), 3u);
}

TEST_F(Application, OutsideServicesGetTheAgentArgument) {
  const fs::path data = dir.path() / "data";
  struct Case {
    std::string provider, base;
  } cases[] = {
      {"littleskin", "https://littleskin.cn/api/yggdrasil"},
      {"ely", "https://authserver.ely.by"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    auto r = apply(skin_id, "classic", c.provider);
    ASSERT_TRUE(r.ok()) << r.error();
    const std::string argument = agent_argument(data, c.base);
    EXPECT_EQ(*r, (Json{{"message", kProviderMessage}, {"javaArguments", {argument}}}));
    // The path has to be absolute, or it would depend on the directory in which Java is started.
    EXPECT_EQ(argument.rfind("-javaagent:/", 0), 0u);
    EXPECT_TRUE(argument.ends_with("/agents/authlib-injector.jar=" + c.base)) << argument;
    auto stored = local_skin(offline_id);
    EXPECT_EQ((*stored)["provider"], c.provider);
    EXPECT_EQ((*stored)["javaArguments"], Json::array({argument}));
  }
  // The argument only names the agent's place; nothing is put there.
  EXPECT_FALSE(fs::exists(data / "agents"));

  // Unknown ids, in any spelling, are refused and leave the assignment as it was.
  const std::string before = read(assignment());
  // Ids are matched exactly, with no trimming and no change of case.
  for (const char* provider : {"LittleSkin", " ely", "mojang", "littleskin.cn"}) {
    SCOPED_TRACE(provider);
    EXPECT_EQ(apply(skin_id, "slim", provider).error(), kUnknownProvider);
  }
  // The stored assignment has the model "classic" and the refused requests asked for "slim", so a
  // write by any of them would show in this comparison.
  EXPECT_EQ(read(assignment()), before);
}

// Java ends the agent's path at the first '=' of -javaagent: and takes the rest as the agent's
// options: under a data folder whose path holds '=' the argument would name another file, so none is
// offered and no assignment is stored; a skin without an outside service is kept as ever.
class ApplicationUnderAnEqualsSign : public Application {
 protected:
  // With a path such as /tmp/da=ta/agents, Java would look for an agent at /tmp/da and take
  // "ta/agents" and the rest as its options.
  ApplicationUnderAnEqualsSign() : Application("da=ta") {}
};

TEST_F(ApplicationUnderAnEqualsSign, NoAgentArgumentIsOfferedThatJavaWouldCutShort) {
  auto agent = apply(skin_id, "slim", "littleskin");
  ASSERT_FALSE(agent.ok()) << agent->dump();
  EXPECT_EQ(agent.error(),
            "No se pudo guardar asignación local: la ruta de la carpeta de datos contiene «=», donde Java "
            "cortaría la ruta del agente authlib-injector, y no lo encontraría");
  EXPECT_FALSE(fs::exists(assignment()));
  // The same skin and folder now succeed, because without a service no path has to be handed to
  // Java.
  auto local = apply(skin_id, "slim");
  ASSERT_TRUE(local.ok()) << local.error();
  EXPECT_EQ((*local)["javaArguments"], Json::array());
}

TEST_F(Application, ALaterApplicationReplacesTheAssignmentWhole) {
  // Leaves a provider and an argument behind, so that the next application has something to clear.
  // Merging the new values into the old file would keep them.
  ASSERT_TRUE(apply(skin_id, "slim", "littleskin").ok());
  const Json other = import(test::skin_png(64, 32), "Otra", "slim");
  ASSERT_TRUE(apply(other["id"], "classic").ok());
  Json applied = other;
  applied["model"] = "classic";
  EXPECT_EQ(*local_skin(offline_id),
            (Json{{"skin", applied}, {"provider", ""}, {"javaArguments", Json::array()}}));

  // Deleting the gallery entry leaves the assignment's own copy.
  ASSERT_TRUE(call("delete_saved_skin", {{"skinId", other["id"]}}).ok());
  // The assignment must go on working without its gallery entry, so it carries the whole record,
  // picture included, and not just an id.
  EXPECT_EQ((*local_skin(offline_id))["skin"], applied);
}

TEST_F(Application, SkinIsCheckedBeforeTheAccountIsLookedUp) {
  // This id is in no account list. A skin error in the rows below therefore shows that the skin
  // was checked first; only the last row, with nothing wrong in the skin, gets as far as the
  // account error.
  const std::string nobody = platform::new_uuid_v4();
  // Plants an entry under a new id and returns that id; an empty argument leaves out the file it
  // stands for. A record that parses but lacks members is reported as corrupt, while one that is
  // not UTF-8 counts as no entry.
  const auto entry_with = [&](const std::string& json, const std::string& png) {
    const std::string id = platform::new_uuid_v4();
    if (!json.empty()) write(skins() / (id + ".json"), json);
    if (!png.empty()) write(skins() / (id + ".png"), png);
    return id;
  };
  const std::string good_png = test::skin_png(64, 64);
  // Gives a complete record whose id matches its file name, so that the rows using it fail on
  // their texture and on nothing earlier.
  const auto record_for = [](const std::string& id) {
    return Json{{"id", id}, {"name", "x"}, {"model", "classic"}, {"dataUrl", "d"}}.dump();
  };
  std::string upper = skin_id;
  // toupper() is undefined for negative values other than EOF, hence the step through unsigned
  // char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string no_texture = platform::new_uuid_v4();
  write(skins() / (no_texture + ".json"), record_for(no_texture));
  const std::string jpeg = platform::new_uuid_v4();
  write(skins() / (jpeg + ".json"), record_for(jpeg));
  write(skins() / (jpeg + ".png"), test::jpeg_image(64, 64));
  const std::string oversized = platform::new_uuid_v4();
  write(skins() / (oversized + ".json"), record_for(oversized));
  write(skins() / (oversized + ".png"), test::padded_png(good_png, skins::kMaxSkinBytes + 1));

  struct Case {
    const char* label;
    std::string skin_id, model;
    std::string error;  // a prefix when it ends in ": "
  } cases[] = {
      {"skin id in upper case", upper, "classic", "Formato de UUID de skin inválido."},
      {"no UUID", "steve", "classic", "Identificador de skin inválido."},
      {"model written Slim", skin_id, "Slim", "Modelo de skin inválido (usa 'classic' o 'slim')."},
      {"no such entry", platform::new_uuid_v4(), "classic",
       "La skin seleccionada no existe en tu colección."},
      {"record is not a SavedSkin", entry_with(R"({"id":"x"})", good_png), "classic",
       "Metadatos de skin corruptos: "},
      {"record is not UTF-8", entry_with("{\"id\":\"\xff\"}", good_png), "classic",
       "La skin seleccionada no existe en tu colección."},
      {"texture removed", no_texture, "classic", "No se encontró el archivo PNG de la skin."},
      {"texture is a JPEG", jpeg, "classic", "El archivo seleccionado no es una imagen PNG válida."},
      {"texture over 1 MiB", oversized, "slim", "La skin debe ser un PNG válido de hasta 1 MB."},
      {"a good skin, but no such account", skin_id, "classic", "La cuenta seleccionada no existe."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = apply(c.skin_id, c.model, Json(), nobody);
    ASSERT_FALSE(r.ok());
    // For texts ending in ": " only the beginning is compared, as the detail behind it is not
    // fixed by this test.
    if (c.error.ends_with(": "))
      EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
    else
      EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_FALSE(fs::exists(assignment()));
}

// Both accounts exist, so the lookup is not what fails. The account id becomes part of the
// assignment's file name and has to pass the same checks as a skin id, with the same texts.
TEST_F(Application, OfflineAccountIdMustBeACanonicalUuid) {
  std::string upper = platform::new_uuid_v4();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  accounts(
      {{"jugador-1", "Uno", auth::AccountKind::Offline, 1}, {upper, "Dos", auth::AccountKind::Offline, 2}});
  EXPECT_EQ(apply(skin_id, "classic", Json(), "jugador-1").error(), "Identificador de skin inválido.");
  EXPECT_EQ(apply(skin_id, "classic", Json(), upper).error(), "Formato de UUID de skin inválido.");
}

TEST_F(Application, ReadingAnAssignment) {
  // None yet, and none for ids that are not canonical, whatever files exist.
  EXPECT_EQ(*local_skin(offline_id), nullptr);
  std::string plain = offline_id;
  std::erase(plain, '-');
  // A file does exist under the id without hyphens, but it holds a gallery record and no
  // assignment. An answer of null shows that the id was turned down before the file mattered.
  write(skins() / ("account-" + plain + ".json"), read(skins() / (skin_id + ".json")));
  for (const std::string& id : {std::string("Steve"), plain, std::string("../accounts")}) {
    SCOPED_TRACE(id);
    auto r = local_skin(id);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, nullptr);
  }

  // Everything but javaArguments is there, so the error has to name that one member.
  Json incomplete = {{"skin", skin}, {"provider", ""}};
  write(assignment(), incomplete.dump());
  auto corrupt = local_skin(offline_id);
  ASSERT_FALSE(corrupt.ok());
  EXPECT_EQ(corrupt.error().rfind("Skin local corrupta: missing field `javaArguments`", 0), 0u)
      << corrupt.error();

  fs::remove(assignment());
  // A folder in the file's place exists but cannot be read as a file. That must be reported and
  // not be taken for a missing assignment.
  fs::create_directories(assignment());
  EXPECT_EQ(local_skin(offline_id).error().rfind("Error leyendo skin local: ", 0), 0u);
  fs::remove(assignment());
  test::make_fifo(assignment());
  // Opening a FIFO for reading blocks until something opens it for writing, so the call runs
  // inside without_waiting_on(). A plain read here could hang the whole test run.
  auto fifo = test::without_waiting_on(assignment(), [&] { return local_skin(offline_id); });
  ASSERT_FALSE(fifo.ok());
  EXPECT_EQ(fifo.error().rfind("Error leyendo skin local: ", 0), 0u) << fifo.error();
}

}  // namespace

}  // namespace application_test
