// A process that trades a new instance's folder for a link to a folder outside the data folder,
// once as soon as the import places it or again and again from then on, while a modpack is
// imported into it; and one that does so to a plain instance's folder while its game is
// installed. Nothing the import or the installation writes lands outside, and each answer is the
// command's own or the refusal of the link.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "integration/install/synthetic_version.h"
#include "integration/modrinth/content_fixture.h"
#include "integration/modrinth/modpack_pack.h"
#include "support/file_tree.h"
#include "support/folder_swapper.h"

namespace swapped_import_test {

using namespace quarn;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLinkRefusal = "hay un enlace, y un enlace en ese lugar nunca se sigue";
// The creation's own answer when the folder was traded before it saw that it was in its place.
constexpr std::string_view kCreationRefusal =
    "No se pudo crear la carpeta de la instancia: la carpeta cambió mientras se creaba. Vuelve a intentarlo.";

void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The entries of `after` that are new or changed since `before`, and those gone from it.
std::size_t changed_entries(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after) {
  std::size_t changed = 0;
  for (const auto& [path, digest] : after) {
    const auto was = before.find(path);
    changed += was == before.end() || was->second != digest;
  }
  for (const auto& [path, digest] : before) changed += !after.contains(path);
  return changed;
}

class SwappedImport : public test::ContentCommands {
 protected:
  SwappedImport() : version(game) {
    fs::create_directories(data.path() / "instances");  // watched from the first import on
    fs::create_directories(links);
    put_outside();
    before = test::tree_of(outside);
  }

  // What no command may touch: files named as the pack's, the launcher's own and the game's.
  void put_outside() {
    for (const char* name : {"mods/m0.jar", "config/deep/b.toml", "options.txt", "quarn-modpack.json",
                             "quarn-modpack.files.json", "loader_profile.json", "keep.txt"})
      put(outside / name, "fuera");
  }

  // How many entries outside a command changed; outside is as it was again afterwards.
  std::size_t reached_outside() {
    const std::size_t changed = changed_entries(before, test::tree_of(outside));
    if (changed != 0) {
      fs::remove_all(outside);
      put_outside();
    }
    return changed;
  }

  std::string write_pack() {
    test::PackBuilder pack{server, {{"minecraft", test::kVersion}}};
    for (int i = 0; i < 8; ++i) pack.file("mods/m" + std::to_string(i) + ".jar", "mod " + std::to_string(i));
    pack.file("resourcepacks/deep/r.zip", "pack");
    pack.entry("overrides/config/deep/b.toml", "b=1");
    pack.entry("overrides/config/a.toml", "a=1");
    pack.entry("overrides/options.txt", "fov:80");
    pack.entry("client-overrides/mods/m0.jar", "override");
    const fs::path path = files.path() / "swapped.mrpack";
    std::ofstream(path, std::ios::binary) << pack.bytes();
    return path.string();
  }

  // Imports the pack `rounds` times, each while a fresh watcher trades the new folder in `mode`.
  void import_swapped(test::PlacementSwapper::Mode mode, const char* what, int rounds) {
    const std::string mrpack = write_pack();
    int imported = 0, refused = 0, rounds_outside = 0, traded = 0;
    std::size_t written_outside = 0;
    for (int round = 0; round < rounds; ++round) {
      test::CommandAnswer answer;
      const fs::path round_links =
          links / (std::to_string(static_cast<int>(mode)) + "-" + std::to_string(round));
      fs::create_directories(round_links);
      {
        test::PlacementSwapper swapper(data.path() / "instances", round_links, outside, mode);
        answer = commands.call(app, "import_local_mrpack", {{"mrpackPath", mrpack}});
        traded += swapper.swapped();
      }
      answer.ok ? ++imported : ++refused;
      if (!answer.ok && answer.text() != kCreationRefusal) {
        EXPECT_NE(answer.text().find(kLinkRefusal), std::string::npos) << what << ": " << answer.text();
      }
      const std::size_t changed = reached_outside();
      written_outside += changed;
      rounds_outside += changed != 0;
    }
    std::cout << "figures: import_local_mrpack, folder traded " << what << ": " << rounds << " rounds ("
              << traded << " traded), " << imported << " imported, " << refused << " refused, "
              << rounds_outside << " reached outside (" << written_outside << " entries)\n";
    EXPECT_EQ(written_outside, 0u) << what;
  }

  test::Mirror game{server};
  test::SyntheticVersion version;
  test::TempDir files;
  test::TempDir root;
  fs::path outside = root / "outside";
  fs::path links = root / "links";
  std::map<std::string, std::string> before;
};

TEST_F(SwappedImport, APackImportedIntoAFolderTradedForALinkWritesNothingOutside) {
  import_swapped(test::PlacementSwapper::Mode::AtPlacement, "at its placement", 10);
  import_swapped(test::PlacementSwapper::Mode::AtFirstWrite, "at the first write after its placement", 10);
  import_swapped(test::PlacementSwapper::Mode::Looping, "again and again", 10);
}

// The pack's list and mark are looked for in the folder held open; a link met in its place is the
// link's refusal, never the advice to remove an instance whose pack is whole.
TEST_F(SwappedImport, AnInstallationIntoATradedFolderAnswersTheLinksRefusal) {
  const std::string id = create_instance(test::kVersion, "Vanilla");
  const fs::path folder = data.path() / "instances" / id;
  fs::create_directory_symlink(outside, links / "swap");
  int installed = 0, refused = 0;
  for (int round = 0; round < 100; ++round) {
    test::CommandAnswer answer;
    {
      test::Swapper swapper(folder, links / "swap");
      answer = commands.call(app, "install_minecraft_instance",
                             {{"instanceId", id}, {"mcVersion", test::kVersion}, {"loader", "Vanilla"}});
    }
    answer.ok ? ++installed : ++refused;
    if (!answer.ok) {
      EXPECT_NE(answer.text().find(kLinkRefusal), std::string::npos) << answer.text();
    }
    EXPECT_EQ(reached_outside(), 0u) << "round " << round;
  }
  std::cout << "figures: install_minecraft_instance, folder traded again and again: 100 rounds, " << installed
            << " installed, " << refused << " refused\n";
}

}  // namespace

}  // namespace swapped_import_test
