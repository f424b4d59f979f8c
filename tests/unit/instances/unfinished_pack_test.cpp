// A modpack instance is whole only when every file its pack lists is there: its unfinished marker
// removed by hand does not make half a pack installable, and what its killed downloads left goes.
#include <gtest/gtest.h>

#include "helpers.h"
#include "instances/unfinished_pack.h"

namespace unfinished_pack_test {

using namespace quarn;
using namespace quarn::instances;
namespace fs = std::filesystem;

constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A pack's instance after a killed import whose marker was removed by hand: its list and the
// modpack record are there, two of the listed mods are missing, and the downloads that were
// writing them (and one of a file that did arrive) left their temporary files.
struct KilledPack {
  test::TempDir dir;
  fs::path folder = dir / "instance";
  const std::vector<std::string> listed = {"config/a.toml", "mods/a.jar", "mods/b.jar", "mods/c.jar",
                                           "mods/d.jar"};
  KilledPack() {
    fs::create_directories(folder);
    EXPECT_TRUE(record_pack_files(folder, listed).ok());
    test::write_file(folder / "quarn-modpack.json", R"({"dependencies":{"minecraft":"1.20.1"}})");
    for (const char* present : {"config/a.toml", "mods/a.jar", "mods/d.jar"})
      test::write_file(folder / present, "x");
    for (const std::string part : {"mods/b.", "mods/c.", "mods/d."})
      test::write_file(folder / (part + kUuid + ".part"), "half");
  }
  std::vector<fs::path> parts() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.path().extension() == ".part") found.push_back(entry.path());
    return found;
  }
};

TEST(UnfinishedPack, APackWithListedFilesMissingIsRefusedAndItsLeftoversGo) {
  KilledPack pack;
  test::write_file(pack.folder / "mods" / ("mine." + std::string(kUuid) + ".part"), "not the pack's");

  auto refused = refuse_unfinished_pack(pack.folder);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Al modpack de esta instancia le faltan archivos (2 de 5, entre ellos mods/b.jar). Elimina la "
            "instancia e instala el modpack de nuevo.");
  EXPECT_EQ(pack.parts(),
            std::vector<fs::path>{pack.folder / "mods" / ("mine." + std::string(kUuid) + ".part")})
      << "only the pack's own downloads are its leftovers";

  // Every listed file in place: the pack is whole.
  test::write_file(pack.folder / "mods/b.jar", "x");
  test::write_file(pack.folder / "mods/c.jar", "x");
  EXPECT_TRUE(refuse_unfinished_pack(pack.folder).ok());
}

// Once the pack's game is installed its files are the user's: one removed afterwards blocks nothing.
// A list that cannot be read is no proof of a whole pack.
TEST(UnfinishedPack, TheListStandsUntilTheGameIsInstalledAndMustBeReadable) {
  KilledPack pack;
  forget_pack_files(pack.folder);
  EXPECT_TRUE(refuse_unfinished_pack(pack.folder).ok());

  const std::string unreadable =
      "No se pudo leer la lista de archivos del modpack de esta instancia (quarn-modpack.files.json). "
      "Elimina "
      "la instancia e instala el modpack de nuevo.";
  for (const char* text : {"{", R"({"files":[]})", R"([1])", R"(["../outside.jar"])"}) {
    test::write_file(pack.folder / "quarn-modpack.files.json", text);
    auto refused = refuse_unfinished_pack(pack.folder);
    ASSERT_FALSE(refused.ok()) << text;
    EXPECT_EQ(refused.error(), unreadable) << text;
  }
}

}  // namespace unfinished_pack_test
