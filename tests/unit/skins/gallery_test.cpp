/*
 * Exercises the gallery commands that list, import and delete skins, comparing their answers with
 * the files in the skins folder. An import writes a record and a texture under a new id, listing
 * reads the records back, and deleting removes both files. Other tests go round the import and
 * write records by hand, to show which files a listing passes over and which of those leave a
 * trace on stderr. Refusals are compared by their text, and the files left behind are checked
 * where it matters.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/uuid.h"
#include "security/digest.h"
#include "skin_pngs.h"
#include "skins/checks.h"
#include "skins/gallery.h"
#include "skins_env.h"
#include "support/fifo.h"

namespace gallery_test {

using namespace quarn;
namespace fs = std::filesystem;

namespace {

using Gallery = test::SkinsEnv;
using Json = nlohmann::json;

// The picture is embedded byte for byte, so the expected value can be worked out from the source
// file alone.
std::string data_url(const std::string& png) {
  return "data:image/png;base64," + security::base64_encode(png);
}

// Gives a complete record with the four members a listing asks for. A test breaks one thing in it
// or in its file name, which leaves a single reason for the refusal.
Json record(const std::string& id, const std::string& name = "Planted") {
  return {{"id", id}, {"name", name}, {"model", "classic"}, {"dataUrl", "data:image/png;base64,AAAA"}};
}

TEST_F(Gallery, FreshDataDirectoryListsNothing) {
  EXPECT_FALSE(fs::exists(skins()));
  auto listed = call("list_saved_skins");
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(*listed, Json::array());
  // Listing creates the folder as a side effect, even when there is nothing to list.
  EXPECT_TRUE(fs::is_directory(skins()));
}

TEST_F(Gallery, ImportedSkinIsListedWithItsPicture) {
  const std::string png = test::skin_png(64, 64);
  const Json skin = import(png, "  Hola  ", "slim");
  // value() gives an empty string if the member is missing, which the next check reports as a bad
  // id instead of throwing.
  const std::string id = skin.value("id", "");
  EXPECT_TRUE(platform::is_canonical_uuid(id)) << id;
  EXPECT_EQ(skin, (Json{{"id", id}, {"name", "Hola"}, {"model", "slim"}, {"dataUrl", data_url(png)}}));

  // The texture as received and the record in its pretty form, nothing else.
  EXPECT_EQ(skin_files(), (std::vector<std::string>{id + ".json", id + ".png"}));
  EXPECT_EQ(read(skins() / (id + ".png")), png);
  // The raw text is compared because parsing would hide the order of the members, the two-space
  // indentation and the absence of a final newline.
  EXPECT_EQ(read(skins() / (id + ".json")), "{\n  \"id\": \"" + id +
                                                "\",\n  \"name\": \"Hola\",\n  \"model\": \"slim\",\n"
                                                "  \"dataUrl\": \"" +
                                                data_url(png) + "\"\n}");

  auto listed = call("list_saved_skins");
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(*listed, Json::array({skin}));
  // The answer keeps the record's member order.
  framework::Invocation inv{"list_saved_skins", Json::object(), &app, &states, "main"};
  // Sorted members would put "dataUrl" first. The handler is called directly here and its own text
  // examined, since the Json values compared above do not keep the order.
  EXPECT_EQ(commands["list_saved_skins"](inv)->dump().rfind("[{\"id\":\"" + id + "\",\"name\":", 0), 0u);
}

// The name is chosen in steps: the argument without surrounding blanks, then the file name without
// its extension, then a fixed default. Blank includes Unicode spaces such as U+3000. The result is
// cut to sixty characters.
TEST_F(Gallery, NameComesFromTheArgumentOrTheFile) {
  const std::string png = test::skin_png(64, 32);
  struct Case {
    std::string name, file_name, stored;
  } cases[] = {
      {"", "Mi skin.png", "Mi skin"},
      {"  con espacios \t", "x.png", "con espacios"},
      {"   ", "Otra.png", "Otra"},
      {std::string(70, 'a'), "x.png", std::string(60, 'a')},
      // Characters, not bytes: seventy two-byte letters keep sixty of them.
      {[] {
         // Seventy of these letters are 140 bytes and the sixty kept are 120. A cut at sixty bytes
         // would leave only thirty letters.
         std::string s;
         for (int i = 0; i < 70; ++i) s += "ñ";
         return s;
       }(),
       "x.png",
       [] {
         std::string s;
         for (int i = 0; i < 60; ++i) s += "ñ";
         return s;
       }()},
      {"\u3000", "\u2003.png", "Skin personalizada"},
      {"", "\xff.png", "Skin personalizada"},  // a file name that is not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.file_name);
    EXPECT_EQ(import(png, c.name, "classic", c.file_name).value("name", "?"), c.stored);
  }
}

TEST_F(Gallery, ImportRefusals) {
  const std::string png = test::skin_png(64, 64);
  const fs::path folder = dir.path() / "sources" / "a-folder";
  fs::create_directories(folder);
  // Opening this for reading would wait for a writer, so the import has to refuse it by its type.
  const fs::path fifo = dir.path() / "sources" / "fifo.png";
  test::make_fifo(fifo);
  // The rows also fix an order: a missing file is reported even when the model is wrong too, and a
  // wrong model is reported for a file that is otherwise good.
  struct Case {
    const char* label;
    fs::path source;
    std::string model;
    std::string error;  // a prefix when it ends in ": "
  } cases[] = {
      {"missing file", dir.path() / "sources" / "none.png", "classic",
       "No se pudo acceder al archivo seleccionado: "},
      {"missing file and bad model: the file is looked at first", dir.path() / "sources" / "none.png", "Slim",
       "No se pudo acceder al archivo seleccionado: "},
      {"a folder", folder, "classic", "La ruta seleccionada no es un archivo."},
      {"a FIFO", fifo, "classic", "La ruta seleccionada no es un archivo."},
      {"one byte over 1 MiB (not read)", source_file("big.png", std::string(skins::kMaxSkinBytes + 1, 'x')),
       "classic", "El archivo PNG supera el límite de 1 MB."},
      {"a good file with the model written Slim", source_file("ok.png", png), "Slim",
       "Modelo de skin inválido (usa 'classic' o 'slim')."},
      {"a JPEG named .png", source_file("photo.png", test::jpeg_image(64, 64)), "classic",
       "El archivo seleccionado no es una imagen PNG válida."},
      {"a 128x128 PNG", source_file("big-picture.png", test::skin_png(128, 128)), "classic",
       "Dimensiones inválidas (128x128). Minecraft requiere 64x64 o 64x32 píxeles."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Every row runs under this wrapper, though only one names the FIFO, so that the loop needs no
    // special case.
    auto r = test::without_waiting_on(fifo, [&] {
      return call("import_local_skin", {{"sourcePath", c.source.string()}, {"name", ""}, {"model", c.model}});
    });
    ASSERT_FALSE(r.ok());
    if (c.error.ends_with(": "))
      EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
    else
      EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(*call("list_saved_skins"), Json::array());
  // A refused import must leave nothing behind, neither a record nor a texture without one.
  EXPECT_TRUE(skin_files().empty());

  // The limit itself is accepted.
  auto at_limit = test::padded_png(png, skins::kMaxSkinBytes);
  // import() expects success, so this pins the limit as inclusive: exactly kMaxSkinBytes pass, and
  // one byte more is refused above.
  EXPECT_EQ(import(at_limit).value("dataUrl", ""), data_url(at_limit));
}

TEST_F(Gallery, SamePictureTwiceMakesTwoEntries) {
  const std::string png = test::skin_png(64, 64);
  const Json first = import(png, "Uno");
  const Json second = import(png, "Uno");
  // Ids belong to the import and not to the picture, so equal bytes and equal names are not
  // merged.
  EXPECT_NE(first["id"], second["id"]);
  EXPECT_EQ(call("list_saved_skins")->size(), 2u);
}

TEST_F(Gallery, ListingTakesOnlyWellFormedRecordsThatNameTheirFile) {
  const Json kept = import(test::skin_png(64, 64), "Kept");
  // A record whose texture went missing is still an entry.
  const std::string pngless = platform::new_uuid_v4();
  write(skins() / (pngless + ".json"), record(pngless, "Sin PNG").dump(2));

  const auto planted = [&](const std::string& file, const std::string& text) { write(skins() / file, text); };
  const std::string other = platform::new_uuid_v4();
  const auto id = [] { return platform::new_uuid_v4(); };
  // s is given a new id before nearly every file, so that each broken record stands alone and
  // cannot overwrite an earlier one.
  std::string s = id();
  const std::string names_another = s + ".json";
  // The file is named after one skin while its record carries the id of another. The name and the
  // id inside have to agree.
  planted(names_another, record(other).dump());
  s = id();
  Json no_url = record(s);
  no_url.erase("dataUrl");
  planted(s + ".json", no_url.dump());
  s = id();
  // Written by hand because a Json object cannot hold the same key twice. Both ids are equal and
  // correct, so only the repetition can be the reason for leaving it out.
  planted(s + ".json",
          R"({"id":")" + s + R"(","id":")" + s + R"(","name":"x","model":"classic","dataUrl":"d"})");
  s = id();
  planted(s + ".json", Json::array({s, "x", "classic", "d"}).dump());  // not an object
  s = id();
  // The record itself is complete; the text behind it is what spoils the file.
  planted(s + ".json", record(s).dump() + " x");
  s = id();
  // Also written by hand, as dump() throws on a string that is not valid UTF-8.
  planted(s + ".json",
          std::string("{\"id\":\"") + s + "\",\"name\":\"\xff\",\"model\":\"classic\",\"dataUrl\":\"d\"}");
  s = id();
  planted("account-" + s + ".json", record(s).dump());
  planted("account-" + s + ".json", record("account-" + s).dump());
  s = id();
  // From here on the contents are good and only the file name is wrong: extension in capitals,
  // temporary suffixes, then an id in upper case.
  planted(s + ".JSON", record(s).dump());
  s = id();
  planted(s + ".json.tmp", record(s).dump());
  s = id();
  planted(s + "-" + id() + ".json.tmp", record(s).dump());
  std::string upper = id();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  planted(upper + ".json", record(upper).dump());
  // A folder and a FIFO with perfectly good record names follow. The listing has to look at the
  // type of an entry and not only at its name.
  fs::create_directories(skins() / (id() + ".json"));
  const fs::path fifo = skins() / (id() + ".json");
  test::make_fifo(fifo);

  // The trace of a skipped record goes to stderr, so it is captured around the call.
  testing::internal::CaptureStderr();
  auto listed = test::without_waiting_on(fifo, [&] { return call("list_saved_skins"); });
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(listed.ok()) << listed.error();
  // Broken records are passed over with a trace; files that are no records at all, silently.
  EXPECT_NE(err.find("registro de skin omitido " + (skins() / names_another).string() +
                     ": el registro es de la skin " + other),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("account-"), std::string::npos) << err;
  // A set is used because the order of the listing is not what this test is about.
  std::set<std::string> names;
  for (const auto& skin : *listed) names.insert(skin.at("name"));
  EXPECT_EQ(names, (std::set<std::string>{"Kept", "Sin PNG"}));
  // The names alone would not show a damaged entry, so the imported skin is also compared whole,
  // picture included.
  EXPECT_TRUE(std::find(listed->begin(), listed->end(), kept) != listed->end());
}

TEST_F(Gallery, DeleteRemovesBothFilesAndNothingElse) {
  const Json skin = import(test::skin_png(64, 64));
  const std::string id = skin["id"];
  const std::string assignment = "account-" + platform::new_uuid_v4() + ".json";
  // An assignment shares the folder but belongs to an account. Its content does not matter here,
  // only that deletion leaves it alone.
  write(skins() / assignment, "{}");

  auto r = call("delete_saved_skin", {{"skinId", id}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, nullptr);
  EXPECT_EQ(skin_files(), std::vector<std::string>{assignment});

  // A well-formed id that is not (or no longer) there is no error; a bad one is.
  EXPECT_EQ(*call("delete_saved_skin", {{"skinId", id}}), nullptr);
  EXPECT_EQ(call("delete_saved_skin", {{"skinId", "abc"}}).error(), "Identificador de skin inválido.");
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(call("delete_saved_skin", {{"skinId", upper}}).error(), "Formato de UUID de skin inválido.");
  EXPECT_EQ(call("delete_saved_skin", {{"skinId", "../accounts"}}).error(),
            "Identificador de skin inválido.");
}

TEST_F(Gallery, SkinsFolderThatCannotBeMade) {
  fs::create_directories(dir.path() / "data");
  // A plain file now occupies the folder's path, so creating the folder fails for each command.
  write(dir.path() / "data" / "skins", "a file in the folder's place");
  const std::string prefix = "No se pudo crear la carpeta de skins: ";
  const Json png_source = source_file("ok.png", test::skin_png(64, 64)).string();
  // The arguments are valid throughout, which leaves the folder as the only cause of failure. Even
  // a deletion of an unknown id, otherwise no error, has to report it.
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"list_saved_skins", Json::object()},
           {"import_local_skin", {{"sourcePath", png_source}, {"name", ""}, {"model", "classic"}}},
           {"delete_saved_skin", {{"skinId", platform::new_uuid_v4()}}},
       }) {
    SCOPED_TRACE(command);
    auto r = call(command, args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind(prefix, 0), 0u) << r.error();
  }
}

TEST_F(Gallery, MissingArgumentsAreFrameworkErrors) {
  // "name" may be empty but not absent. The source path needs no real file, because the missing
  // key is reported before the import looks at it.
  auto r = call("import_local_skin", {{"sourcePath", "/x.png"}, {"model", "classic"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "invalid args `name` for command `import_local_skin`: command import_local_skin missing "
            "required key name");
}

}  // namespace

}  // namespace gallery_test
