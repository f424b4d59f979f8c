// The commands on one screenshot: full picture, export, delete and opening, with their errors.
#include <gtest/gtest.h>

#include <functional>

#include "app_handles.h"
#include "instances/paths.h"
#include "pictures.h"
#include "screenshots/files.h"
#include "screenshots/names.h"
#include "security/digest.h"
#include "support/fifo.h"
#include "support/temp_dir.h"

namespace files_test {

using namespace quarn;
using namespace quarn::screenshots;
namespace fs = std::filesystem;

namespace {

constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The id as a command hands it in once checked.
instances::InstanceId id_of(std::string_view text) {
  // The result is dereferenced without a test, so the text must be a valid id.
  return *instances::InstanceId::check(text);
}

// GoogleTest builds a new fixture for each test, so no pictures or recorded openings carry over.
// The members are initialised in the order they are declared: data has to stand before app, which
// takes its path.
class ScreenshotFiles : public ::testing::Test {
 protected:
  // Builds the path without touching the disk, so calling it does not mean that the folder exists.
  fs::path shots() const { return data.path() / "instances" / kId / "screenshots"; }
  fs::path add(const std::string& name, const std::string& bytes) {
    test::write_file(shots() / name, bytes);
    return shots() / name;
  }

  test::TempDir data;
  test::EventRecorder app{data.path()};
  const instances::InstanceId id = id_of(kId);
  const std::string png = test::gradient_picture("png", 32, 18);
};

TEST_F(ScreenshotFiles, TheNameRuleAndItsTexts) {
  const std::string invalid = "Nombre de captura inválido.";
  // Refused names fall into three groups with their own texts: not a picture name at all, a
  // reserved system name, and an unsafe path. The reserved check ignores case and looks at the
  // part before the first dot, as with "Lpt9.backup.webp". The last two rows mark the length
  // limit: 357 letters plus ".png" make 361 bytes and are refused, while 356 plus 4 make 360 and
  // pass.
  const struct {
    std::string name;
    std::string error;  // empty: accepted
  } cases[] = {
      {"2024-05-01_12.00.00.png", ""},
      {"SHOT.PNG", ""},
      {"a.JpEg", ""},
      {"b.jpg", ""},
      {"c.webp", ""},
      {".png", ""},
      {"", invalid},
      {"../x.png", invalid},
      {"dir/x.png", invalid},
      {"dir\\x.png", invalid},
      {"x.gif", invalid},
      {"x.png.txt", invalid},
      {"png", invalid},
      {"con.png", "Nombre reservado de sistema rechazado: con.png"},
      {"COM1.jpg", "Nombre reservado de sistema rechazado: COM1.jpg"},
      {"Lpt9.backup.webp", "Nombre reservado de sistema rechazado: Lpt9.backup.webp"},
      {"a:b.png", "Ruta relativa insegura rechazada: a:b.png"},
      {"tab\t.png", "Ruta relativa insegura rechazada: tab\t.png"},
      {std::string(357, 'n') + ".png", "Ruta relativa insegura rechazada: " + std::string(357, 'n') + ".png"},
      {std::string(356, 'n') + ".png", ""},
  };
  for (const auto& c : cases) {
    auto r = validate_screenshot_file_name(c.name);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
      // An accepted name comes back unchanged, so "SHOT.PNG" keeps its capitals and still matches
      // the file on a case-sensitive disk.
      EXPECT_EQ(*r, c.name);
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    }
  }
}

TEST_F(ScreenshotFiles, EveryCommandRefusesABadNameBeforeLookingForTheFolder) {
  // This handle gives an empty data directory, so no instance folder can be resolved. A name error
  // from it proves that the name was checked first.
  test::NoDataDir nowhere;
  const struct {
    std::string name, error;
  } cases[] = {
      {"../x.png", "Nombre de captura inválido."},
      {"x.gif", "Nombre de captura inválido."},
      {"con.png", "Nombre reservado de sistema rechazado: con.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto full = get_screenshot_full(app, id, c.name);
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error(), c.error);
    // The destination is a valid absolute path, which leaves the name as the reason for the
    // refusal.
    auto exported = export_screenshot(app, id, c.name, "/tmp/nunca.png");
    ASSERT_FALSE(exported.ok());
    EXPECT_EQ(exported.error(), c.error);
    auto deleted = delete_screenshot(app, id, c.name);
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error(), c.error);
    auto opened = open_screenshot_file(app, id, c.name);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), c.error);
    EXPECT_EQ(get_screenshot_full(nowhere, id, c.name).error(), c.error);
  }
  EXPECT_TRUE(app.opened().empty());

  // With a good name the same handle now gets as far as the folder, and the error changes to the
  // one about the data directory.
  auto unresolved = get_screenshot_full(nowhere, id, "x.png");
  ASSERT_FALSE(unresolved.ok());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // reason after the prefix is left open.
  EXPECT_EQ(unresolved.error().rfind("No se pudo obtener app_data_dir: ", 0), 0u);
  auto folder = open_screenshot_folder(nowhere, id);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().rfind("No se pudo obtener app_data_dir: ", 0), 0u);
}

TEST_F(ScreenshotFiles, TheFullPictureIsADataUrlTypedByItsName) {
  add("shot.png", png);
  add("photo.JPG", png);  // a PNG inside: the type still follows the name
  add("web.WebP", png);
  add("jay.jpeg", png);
  // An empty file is no error: the answer is the data URL's header with nothing after it.
  add("empty.png", "");
  // Encoded once, because all the files with content hold the same bytes; only the type in the
  // header differs between rows.
  const std::string base64 = security::base64_encode(png);
  const struct {
    const char* name;
    std::string url;
  } cases[] = {
      {"shot.png", "data:image/png;base64," + base64},  {"photo.JPG", "data:image/jpeg;base64," + base64},
      {"web.WebP", "data:image/webp;base64," + base64}, {"jay.jpeg", "data:image/jpeg;base64," + base64},
      {"empty.png", "data:image/png;base64,"},
  };
  for (const auto& c : cases) {
    auto url = get_screenshot_full(app, id, c.name);
    ASSERT_TRUE(url.ok()) << c.name << ": " << url.error();
    EXPECT_EQ(*url, c.url) << c.name;
  }
}

TEST_F(ScreenshotFiles, TheFullPictureIsCappedAndMissingPicturesAndOtherFilesAreNamed) {
  // The limit is inclusive: a picture of exactly the cap is served, and one byte more is refused.
  const std::string exact = test::png_of_size(png, kScreenshotSizeCap);
  add("exact.png", exact);
  add("over.png", test::png_of_size(png, kScreenshotSizeCap + 1));
  fs::create_directories(shots() / "folder.png");
  // A link is no regular file, whatever it leads to.
  const fs::path big = data.path() / "big.png";
  test::write_file(big, test::png_of_size(png, kScreenshotSizeCap + 1));
  // The target is over the cap, so the expected text also shows that being a link is reported
  // ahead of the size.
  fs::create_symlink(big, shots() / "link.png");

  auto url = get_screenshot_full(app, id, "exact.png");
  ASSERT_TRUE(url.ok()) << url.error();
  // Base64 turns every 3 bytes, or a started group of 3, into 4 characters. Four bytes, for
  // instance, give (4 + 2) / 3 * 4 = 8 in integer arithmetic.
  EXPECT_EQ(url->size(), std::string("data:image/png;base64,").size() + (kScreenshotSizeCap + 2) / 3 * 4);
  EXPECT_EQ(*url, "data:image/png;base64," + security::base64_encode(exact));

  EXPECT_EQ(get_screenshot_full(app, id, "over.png").error(),
            "La captura supera el límite permitido (32 MB).");
  EXPECT_EQ(get_screenshot_full(app, id, "gone.png").error(), "La captura ya no existe en disco.");
  // What is no regular file is said to be none, whatever its size or what it leads to.
  test::make_fifo(shots() / "fifo.png");
  // This link leads to a picture that was served above, so the refusal can come from nothing but
  // the link.
  fs::create_symlink(shots() / "exact.png", shots() / "small-link.png");
  const std::string not_a_file = "La captura no es un archivo de imagen normal.";
  for (const char* name : {"folder.png", "link.png", "small-link.png", "fifo.png"}) {
    // Opening a FIFO for reading normally blocks until a writer appears, so a command that opened
    // one would hang. The call is therefore made through the helper for all four names.
    auto refused =
        test::without_waiting_on(shots() / name, [&] { return get_screenshot_full(app, id, name); });
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error(), not_a_file) << name;
  }
}

TEST_F(ScreenshotFiles, ExportCopiesToAnAbsolutePathOnly) {
  const fs::path source = add("shot.png", png);
  const fs::path out = data.path() / "exports";
  fs::create_directories(out);

  // Over an existing file, with blanks around the destination.
  test::write_file(out / "existing.png", "older picture");
  // The blanks, tab and line break around the path are trimmed before it is used, and the older
  // content is replaced as a whole.
  ASSERT_TRUE(export_screenshot(app, id, "shot.png", "  " + (out / "existing.png").string() + "\t\n").ok());
  EXPECT_EQ(test::read_text(out / "existing.png"), png);
  // Trimming stops at the ends: the spaces inside the name and its non-ASCII letter are kept.
  ASSERT_TRUE(export_screenshot(app, id, "shot.png", (out / "nueva captura ñ.png").string()).ok());
  EXPECT_EQ(test::read_text(out / "nueva captura ñ.png"), png);

  const std::string bad_dest = "Ruta de destino inválida.";
  // A destination is refused when it is blank after trimming, holds a null byte or is not
  // absolute. The null byte is added as a one-character string because a plain literal would be
  // cut off there when converted.
  const struct {
    std::string name, dest, error;
  } cases[] = {
      {"shot.png", "   ", bad_dest},
      {"shot.png", "", bad_dest},
      {"shot.png", (out / "a").string() + std::string(1, '\0') + ".png", bad_dest},
      {"shot.png", "relative/shot.png", bad_dest},
      {"shot.png", "shot-copy.png", bad_dest},
      // The source is tested first.
      {"gone.png", "", "La captura no existe en disco."},
      {"gone.png", (out / "gone.png").string(), "La captura no existe en disco."},
  };
  for (const auto& c : cases) {
    auto r = export_screenshot(app, id, c.name, c.dest);
    ASSERT_FALSE(r.ok()) << c.dest;
    EXPECT_EQ(r.error(), c.error) << c.dest;
  }
  EXPECT_FALSE(fs::exists(out / "gone.png"));

  // Failing copies: a missing folder, a folder in the way. Nothing is left behind.
  const std::string cannot = "No se pudo guardar la captura: ";
  // Export does not create missing folders for the destination; it fails with the general copy
  // error.
  auto missing = export_screenshot(app, id, "shot.png", (out / "no-such-folder" / "x.png").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind(cannot, 0), 0u) << missing.error();
  // The inner folder gives the later check something to look for, showing that the folder in the
  // way kept its contents.
  fs::create_directories(out / "a-folder.png" / "inside");
  auto onto_folder = export_screenshot(app, id, "shot.png", (out / "a-folder.png").string());
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_EQ(onto_folder.error().rfind(cannot, 0), 0u) << onto_folder.error();
  EXPECT_TRUE(fs::exists(out / "a-folder.png" / "inside"));
  // The whole listing is compared, so a partial or temporary file left beside the destination
  // would show up too. It is sorted because directory iteration has no fixed order.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a-folder.png", "existing.png", "nueva captura ñ.png"}));
  EXPECT_EQ(test::read_text(source), png);
}

// The result carries two answers: ok with true means a picture was removed, and ok with false
// means there was none to remove. A missing file is therefore no error, and a folder with a
// picture's name counts as no picture and stays.
TEST_F(ScreenshotFiles, DeleteTellsWhetherThereWasAPicture) {
  add("shot.png", png);
  fs::create_directories(shots() / "folder.png");
  auto first = delete_screenshot(app, id, "shot.png");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(*first);
  EXPECT_FALSE(fs::exists(shots() / "shot.png"));
  auto second = delete_screenshot(app, id, "shot.png");
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(*second);
  auto folder = delete_screenshot(app, id, "folder.png");
  ASSERT_TRUE(folder.ok());
  EXPECT_FALSE(*folder);
  EXPECT_TRUE(fs::is_directory(shots() / "folder.png"));
}

TEST_F(ScreenshotFiles, NothingBehindALinkIsReadCopiedOpenedOrRemoved) {
  // Outside the data directory: a file of secrets (as /proc/self/environ would be) and a picture.
  test::TempDir outside;
  const std::string secrets = "CURSEFORGE_API_KEY=secreto\nHOME=/root\n";
  test::write_file(outside.path() / "environ", secrets);
  test::write_file(outside.path() / "pictures" / "shot.png", png);
  // A second instance, kept apart from the fixture's own because its folder is first given a
  // linked screenshots folder and then replaced by a link.
  const std::string other = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
  const fs::path instances = data.path() / "instances";
  const std::string no_file = "La captura no es un archivo de imagen normal.";
  const std::string gone = "La captura ya no existe en disco.";
  // A link in the instance folder's own place refuses every command on it, saying so.
  const std::string linked = "No se puede usar la instancia: en el lugar de su carpeta (instances/" + other +
                             ") hay un enlace, y un enlace en ese lugar nunca se sigue. Pon allí la carpeta "
                             "misma de la instancia y vuelve a intentarlo.";
  // The links are made by functions that run inside the loop, one case at a time. Order matters:
  // the last case removes the instance folder that the case before it created and puts a link in
  // its place.
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::string id, name, full_error;
  } cases[] = {
      {"a picture that links to the secrets",
       [&] { fs::create_symlink(outside.path() / "environ", shots() / "environ.png"); }, kId, "environ.png",
       no_file},
      {"a picture that links to a picture elsewhere",
       [&] { fs::create_symlink(outside.path() / "pictures" / "shot.png", shots() / "linked.png"); }, kId,
       "linked.png", no_file},
      {"the screenshots folder a link",
       [&] {
         fs::create_directories(instances / other);
         fs::create_directory_symlink(outside.path() / "pictures", instances / other / "screenshots");
       },
       other, "shot.png", gone},
      {"the instance folder a link",
       [&] {
         // A real picture waits at the very place the link leads to, so a command that followed
         // the link would succeed and be noticed.
         test::write_file(outside.path() / "instance" / "screenshots" / "shot.png", png);
         // remove_all deletes the screenshots link without entering it, so the picture behind it
         // survives for the check after the loop.
         fs::remove_all(instances / other);
         fs::create_directory_symlink(outside.path() / "instance", instances / other);
       },
       other, "shot.png", linked},
  };
  // Added before the loop so that the screenshots folder exists when the first cases place their
  // links in it.
  add("real.png", png);
  const fs::path exports = data.path() / "exports";
  fs::create_directories(exports);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    auto full = get_screenshot_full(app, id_of(c.id), c.name);
    ASSERT_FALSE(full.ok()) << *full;
    EXPECT_EQ(full.error(), c.full_error);
    // Export and opening share one text for a picture they cannot reach, where the full picture
    // tells a link from a missing file. A linked instance folder gives the same message in all of
    // them.
    const std::string not_there = c.full_error == linked ? linked : "La captura no existe en disco.";
    EXPECT_EQ(export_screenshot(app, id_of(c.id), c.name, (exports / "copy.png").string()).error(),
              not_there);
    EXPECT_FALSE(fs::exists(exports / "copy.png"));
    auto deleted = delete_screenshot(app, id_of(c.id), c.name);
    // Deleting differs by case: a linked instance folder is an error, while a link further down
    // just means there was no picture to remove.
    if (c.full_error == linked) {
      EXPECT_EQ(deleted.error(), linked);
    } else {
      ASSERT_TRUE(deleted.ok()) << deleted.error();
      EXPECT_FALSE(*deleted);
    }
    EXPECT_EQ(open_screenshot_file(app, id_of(c.id), c.name).error(), not_there);
  }
  // None of the refusals may have reached the system opener, and the checks that follow confirm
  // that the outside files and the link itself are untouched.
  EXPECT_TRUE(app.opened().empty());
  EXPECT_EQ(test::read_text(outside.path() / "environ"), secrets);
  EXPECT_EQ(test::read_text(outside.path() / "pictures" / "shot.png"), png);
  EXPECT_TRUE(fs::exists(outside.path() / "instance" / "screenshots" / "shot.png"));
  EXPECT_TRUE(fs::is_symlink(shots() / "environ.png"));

  // The instance's own picture beside the links is still served, copied and removed.
  EXPECT_EQ(*get_screenshot_full(app, id, "real.png"),
            "data:image/png;base64," + security::base64_encode(png));
  // The destination is the one the refused exports were given, and the loop has checked each time
  // that it was still absent.
  ASSERT_TRUE(export_screenshot(app, id, "real.png", (exports / "copy.png").string()).ok());
  EXPECT_EQ(test::read_text(exports / "copy.png"), png);
  EXPECT_TRUE(*delete_screenshot(app, id, "real.png"));
}

TEST_F(ScreenshotFiles, OpeningGoesThroughTheSystemOpener) {
  const fs::path picture = add("shot.png", png);
  ASSERT_TRUE(open_screenshot_file(app, id, "shot.png").ok());
  EXPECT_EQ(open_screenshot_file(app, id, "gone.png").error(), "La captura no existe en disco.");

  // A folder for an instance that never took a screenshot, or that has no folder at all.
  const std::string other = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
  // The first instance already has its folder from the added picture. The second has nothing on
  // disk, so the command must create the whole path before opening it.
  ASSERT_TRUE(open_screenshot_folder(app, id).ok());
  ASSERT_TRUE(open_screenshot_folder(app, id_of(other)).ok());
  EXPECT_TRUE(fs::is_directory(data.path() / "instances" / other / "screenshots"));
  // The recorder keeps the paths in call order. The failed attempt on gone.png leaves no entry,
  // which makes three in all.
  EXPECT_EQ(app.opened(),
            (std::vector<std::string>{picture.string(), shots().string(),
                                      (data.path() / "instances" / other / "screenshots").string()}));

  // The opener's failure, and a file where the folder should be (nothing is opened then).
  test::FailingOpener failing(data.path());
  EXPECT_EQ(open_screenshot_file(failing, id, "shot.png").error(),
            "No se pudo abrir la captura: no hay aplicación asociada");
  EXPECT_EQ(open_screenshot_folder(failing, id).error(),
            "No se pudo abrir la carpeta de capturas: no hay aplicación asociada");
  const std::string blocked = "5f2b8e3a-0000-4000-8000-000000000001";
  // A regular file stands where the instance folder belongs, so no screenshots folder can be made
  // below it.
  test::write_file(data.path() / "instances" / blocked, "a file");
  auto prepared = open_screenshot_folder(app, id_of(blocked));
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error().rfind("No se pudo preparar la carpeta de capturas: ", 0), 0u)
      << prepared.error();
  // Still the three from before: the blocked folder failed while being prepared, and the failing
  // opener is a separate object with its own record.
  EXPECT_EQ(app.opened().size(), 3u);
}

}  // namespace

}  // namespace files_test
