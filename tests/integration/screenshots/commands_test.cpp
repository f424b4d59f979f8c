// The screenshot commands as the page calls them: through the dispatcher with JSON arguments, and
// through quarn-invoke as a reviewer runs them.
#include <gtest/gtest.h>
#include <vips/version.h>

#include "app_handles.h"
#include "pictures.h"
#include "support/command_harness.h"
#include "support/event_recorder.h"
#include "support/invoke_tool.h"
#include "support/temp_dir.h"

namespace commands_test {

using namespace quarn;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Both ids are in lowercase hyphenated form, the spelling the commands accept: the same id in
// capitals or within braces is refused further down.
constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kOtherId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Two instances with one picture each. `data` has to stay declared before `app`, whose initializer
// takes its path; the constructor's body fills the folder once both exist.
class ScreenshotCommands : public ::testing::Test {
 protected:
  ScreenshotCommands() {
    test::write_file(data.path() / "instances" / kId / "instance.json", R"({"name":"Supervivencia"})");
    test::write_file(shots(kId) / "2024-01-01_10.00.00.png", test::gradient_picture("png", 1920, 1080));
    // Set after the write, which would otherwise leave the present time there. The two fixed
    // times, a month apart, make the order of the list and its `modifiedAt` predictable.
    test::set_mtime(shots(kId) / "2024-01-01_10.00.00.png", 1'704'103'200);
    test::write_file(data.path() / "instances" / kOtherId / "instance.json", R"({"name":"Creativo"})");
    test::write_file(shots(kOtherId) / "2024-02-01_10.00.00.jpg", test::gradient_picture("jpeg", 2560, 1080));
    test::set_mtime(shots(kOtherId) / "2024-02-01_10.00.00.jpg", 1'706'781'600);
  }

  fs::path shots(const std::string& id) const { return data.path() / "instances" / id / "screenshots"; }

  // On a refusal the second half holds the error's text instead of a result, so callers look at
  // the first half before they read it.
  std::pair<bool, nlohmann::ordered_json> call(const std::string& command, Json args) {
    test::CommandAnswer answer = commands.call(app, command, std::move(args));
    return {answer.ok, std::move(answer.value)};
  }

  test::TempDir data;
  test::EventRecorder app{data.path()};
  test::CommandHarness commands;
};

// The steps share one folder and their order matters: the picture is viewed and exported while it
// is there, then deleted.
TEST_F(ScreenshotCommands, ListViewExportAndDeleteAsThePageDoes) {
  auto [listed, list] = call("list_screenshots", Json::object());
  ASSERT_TRUE(listed) << list.dump();
  ASSERT_EQ(list.size(), 2u);
  // Newest first: the February picture leads although its instance was written second. An id joins
  // the instance's id and the file name with `::`.
  EXPECT_EQ(list[0]["id"], std::string(kOtherId) + "::2024-02-01_10.00.00.jpg");
  EXPECT_EQ(list[0]["instanceName"], "Creativo");
  // Milliseconds, where the file's time was set in seconds: 1'706'781'600 × 1000.
  EXPECT_EQ(list[0]["modifiedAt"], 1'706'781'600'000);
  EXPECT_EQ(list[0]["width"], 2560);
  // Thumbnails are 640 wide and keep the proportions: 2560 × 1080 shrinks by 4, so 1080 becomes
  // 270.
  EXPECT_EQ(test::inspect_thumbnail(list[0]["thumbDataUrl"].get<std::string>()).height, 270);
  EXPECT_EQ(list[1]["fileName"], "2024-01-01_10.00.00.png");

  auto [full_ok, full] =
      call("get_screenshot_full", {{"instanceId", kId}, {"fileName", "2024-01-01_10.00.00.png"}});
  ASSERT_TRUE(full_ok) << full.dump();
  // `rfind` with position 0 can match only at the start, so this compares the prefix and leaves
  // the rest of the long text alone.
  EXPECT_EQ(full.get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);

  const fs::path dest = data.path() / "export.png";
  auto [exported, nothing] =
      call("export_screenshot",
           {{"instanceId", kId}, {"fileName", "2024-01-01_10.00.00.png"}, {"destPath", dest.string()}});
  ASSERT_TRUE(exported) << nothing.dump();
  EXPECT_TRUE(nothing.is_null());
  // The export has the same bytes as the source, not a picture encoded anew.
  EXPECT_EQ(test::read_text(dest), test::read_text(shots(kId) / "2024-01-01_10.00.00.png"));

  // Deleting the same picture twice: the first call answers true, the second finds nothing and
  // still succeeds, with false.
  for (bool expected : {true, false}) {
    auto [ok, removed] =
        call("delete_screenshot", {{"instanceId", kId}, {"fileName", "2024-01-01_10.00.00.png"}});
    ASSERT_TRUE(ok) << removed.dump();
    EXPECT_EQ(removed, expected);
  }
  auto [opened_ok, opened] = call("open_screenshot_folder", {{"instanceId", kId}});
  ASSERT_TRUE(opened_ok) << opened.dump();
  EXPECT_EQ(app.opened(), std::vector<std::string>{shots(kId).string()});

  // Refusals come back as the command's text; a missing argument as the framework's.
  auto [bad_ok, bad] = call("open_screenshot_file", {{"instanceId", kId}, {"fileName", "../instance.json"}});
  EXPECT_FALSE(bad_ok);
  EXPECT_EQ(bad, "Nombre de captura inválido.");
  // No `x.png` exists in this instance, yet the answer is about `destPath`: arguments are checked
  // before the file is looked for.
  auto [missing_ok, missing] = call("export_screenshot", {{"instanceId", kId}, {"fileName", "x.png"}});
  EXPECT_FALSE(missing_ok);
  EXPECT_EQ(missing.get<std::string>().rfind("invalid args `destPath` for command `export_screenshot`", 0),
            0u)
      << missing.dump();
}

// The id is checked where a command receives it, after the picture's name: a bad name is told
// first, then a bad id by its form (a folder of that name on disk changes nothing), and both
// before the data folder is looked for.
TEST_F(ScreenshotCommands, ABadNameIsToldBeforeABadIdAndBothBeforeTheDataFolder) {
  // The folder really exists under this name, so a refusal can come only from the id's form, not
  // from a picture that is not found.
  const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  test::write_file(data.path() / "instances" / upper / "screenshots" / "x.png", "picture");
  // The first three rows have a bad id as well as a bad name, and expect the name's error. The
  // last four have a good name, so the id's error shows.
  const struct {
    std::string id, name, error;
  } cases[] = {
      {"no-id", "../x.png", "Nombre de captura inválido."},
      {"no-id", "x.gif", "Nombre de captura inválido."},
      {"no-id", "con.png", "Nombre reservado de sistema rechazado: con.png"},
      {"no-id", "x.png", "ID de instancia inválido."},
      {"../" + std::string(kId), "x.png", "ID de instancia inválido."},
      {upper, "x.png", "Formato de UUID de instancia inválido."},
      {"{" + std::string(kId) + "}", "x.png", "Formato de UUID de instancia inválido."},
  };
  test::NoDataDir nowhere;
  for (const auto& c : cases) {
    for (const char* command :
         {"get_screenshot_full", "export_screenshot", "delete_screenshot", "open_screenshot_file"}) {
      SCOPED_TRACE(std::string(command) + ": " + c.id + " / " + c.name);
      // One set of arguments serves all four commands; `export_screenshot` is the one that needs
      // `destPath`.
      const Json args = {{"instanceId", c.id}, {"fileName", c.name}, {"destPath", "/tmp/nunca.png"}};
      // The list's type is spelled out because the two handles have different classes, from which
      // no common pointer type could be deduced.
      for (framework::AppHandle* handle : std::initializer_list<framework::AppHandle*>{&app, &nowhere}) {
        const test::CommandAnswer answer = commands.call(*handle, command, args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text(), c.error);
      }
    }
  }
  for (const auto& [id, error] : {std::pair<std::string, std::string>{"NOPE", "ID de instancia inválido."},
                                  {upper, "Formato de UUID de instancia inválido."}}) {
    const test::CommandAnswer answer = commands.call(nowhere, "open_screenshot_folder", {{"instanceId", id}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text(), error) << id;
  }
  // `delete_screenshot` was called with this very id and name, so the file still being there shows
  // that the refusal came before any removal.
  EXPECT_TRUE(fs::exists(data.path() / "instances" / upper / "screenshots" / "x.png"));
  EXPECT_TRUE(app.opened().empty());
  EXPECT_TRUE(nowhere.opened().empty());
}

TEST_F(ScreenshotCommands, QuarnInvokeListsScreenshotsWithJpegThumbnails) {
  auto run = test::run_quarn_invoke({"list_screenshots", "{}", "--data-dir", data.path().string()});
  ASSERT_EQ(run.exit_code, 0) << run.answer().substr(0, 300);
  const Json list = Json::parse(run.answer(), nullptr, false);
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 2u);
  for (const Json& entry : list) {
    const test::JpegInfo thumb = test::inspect_thumbnail(entry["thumbDataUrl"].get<std::string>());
    ASSERT_TRUE(thumb.valid) << entry["id"];
    EXPECT_TRUE(thumb.baseline);
    // Both widths come down to 640: 1920 by 3 and 2560 by 4.
    EXPECT_EQ(thumb.width, 640);
  }
}

// libvips opened from a folder where a file of its name is no library, as on a machine where it is
// missing or broken: a gallery with pictures says so instead of answering none, and a gallery with
// nothing to decode is still just empty.
TEST_F(ScreenshotCommands, WithoutLibvipsPicturesOnDiskAreAnErrorAndNoPicturesAreNone) {
  test::TempDir libraries;
  // The number in the library's file name is current minus age by libtool's rule; 60 and 18, for
  // instance, would give `libvips.so.42`. It has to be the name the program opens, or the false
  // library is never met.
  const std::string library = "libvips.so." + std::to_string(VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE);
  test::write_file(libraries.path() / library, "no es una biblioteca");
  // The variable goes into the child's environment because the loader reads it when a program
  // starts; the test's own process is unaffected.
  const auto list = [&](const fs::path& data_dir) {
    return test::run_quarn_invoke({"list_screenshots", "{}", "--data-dir", data_dir.string()},
                                  {"LD_LIBRARY_PATH=" + libraries.path().string()});
  };

  const test::ToolRun with_pictures = list(data.path());
  EXPECT_EQ(with_pictures.exit_code, 1) << with_pictures.answer();
  // Without exceptions, text that is not JSON becomes a discarded value, which contains no
  // `error`, so the next line fails and shows the answer.
  const Json failed = Json::parse(with_pictures.answer(), nullptr, false);
  ASSERT_TRUE(failed.contains("error")) << with_pictures.answer();
  EXPECT_EQ(failed["error"].get<std::string>().rfind(
                "Error cargando capturas de pantalla: No se pudo abrir libvips (" + library + "): ", 0),
            0u)
      << failed.dump();

  // A data folder without even an `instances` folder.
  test::TempDir none;
  test::TempDir empty;
  test::write_file(empty.path() / "instances" / kId / "instance.json", R"({"name":"Vacía"})");
  test::write_file(empty.path() / "instances" / kId / "screenshots" / "notas.txt", "no es una captura");
  // An empty file with a picture's extension does not count as something to decode; if it did,
  // this listing would fail like the one above.
  test::write_file(empty.path() / "instances" / kId / "screenshots" / "vacia.png", "");
  for (const fs::path& data_dir : {none.path(), empty.path()}) {
    const test::ToolRun run = list(data_dir);
    EXPECT_EQ(run.exit_code, 0) << data_dir << ": " << run.answer();
    EXPECT_EQ(run.answer(), "[]") << data_dir;
  }
}

}  // namespace

}  // namespace commands_test
