// A process that trades an instance's folder for a link to a folder outside the data folder (a
// rename exchange, again and again) while commands run on it, or that does so to a new instance's
// folder as soon as it appears: no command reads, writes, makes or removes anything outside, and
// each answer is the instance's own or a refusal.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <set>

#include "helpers.h"
#include "instances/instance.h"
#include "support/command_harness.h"
#include "support/event_recorder.h"
#include "support/file_tree.h"
#include "support/folder_swapper.h"
#include "support/temp_dir.h"

namespace swapped_folder_test {

using namespace quarn;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using test::NewFolderSwapper;
using test::Swapper;

class SwappedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(links);
    const test::CommandAnswer made = call(
        "create_instance", {{"payload", {{"name", "Dentro"}, {"version", "1.20.1"}, {"loader", "Vanilla"}}}});
    ASSERT_TRUE(made.ok) << made.text();
    id = made.value["id"];
    put_outside();
    fs::create_directory_symlink(outside, links / "swap");
    test::write_file(work / "picture.png",
                     test::make_image("png", 64, 64, 3, [](int x, int, int) { return x; }));
    before = test::tree_of(outside);
  }

  test::CommandAnswer call(const std::string& command, const Json& args) {
    return commands.call(app, command, args);
  }
  fs::path folder() const { return data / "instances" / id; }

  // Runs `command` `rounds` times while the folder is traded for the link; `answered` judges
  // each answer. Counts the rounds that reached outside.
  void run_swapped(const std::string& command, const Json& args, int rounds,
                   const std::function<void(const test::CommandAnswer&)>& answered,
                   const std::function<void()>& restore = nullptr) {
    int reached_outside = 0, refused = 0;
    for (int round = 0; round < rounds; ++round) {
      test::CommandAnswer answer;
      {
        Swapper swapper(folder(), links / "swap");
        answer = call(command, args);
      }
      if (!answer.ok) ++refused;
      answered(answer);
      if (test::tree_of(outside) != before) {
        ++reached_outside;
        fs::remove_all(outside);
        put_outside();
      }
      if (restore) restore();
    }
    std::cout << "figures: " << command << ": " << rounds << " rounds, " << refused << " refused, "
              << reached_outside << " reached outside\n";
    EXPECT_EQ(reached_outside, 0) << command;
  }

  // What a command must never reach: a record of the same id and an icon, in a folder outside.
  void put_outside() {
    instances::Instance stranger = test::sample_instance();
    stranger.id = id;
    stranger.name = "Fuera";
    test::write_file(outside / "instance.json", instances::instance_file_text(stranger));
    test::write_file(outside / "icon.png", "no es un icono");
  }

  // A refusal names the link, or (the folder traded away at that moment) finds no record.
  static void refused_for_the_link(const test::CommandAnswer& answer) {
    if (answer.ok) return;
    const std::string text = answer.text();
    EXPECT_TRUE(text.find("hay un enlace, y un enlace en ese lugar nunca se sigue") != std::string::npos)
        << text;
  }

  test::TempDir root;
  fs::path data = root / "data";
  fs::path work = root / "work";
  fs::path outside = root / "outside";
  fs::path links = root / "links";
  test::EventRecorder app{data};
  test::CommandHarness commands;
  std::string id;
  std::map<std::string, std::string> before;
};

TEST_F(SwappedFolder, ReadingAndChangingAnInstanceNeverReachesThroughTheLink) {
  run_swapped("get_instance", {{"id", id}}, 150, [](const test::CommandAnswer& answer) {
    refused_for_the_link(answer);
    if (answer.ok) {
      EXPECT_EQ(answer.value["name"], "Dentro") << "read the record outside";
    }
  });
  run_swapped("update_instance", {{"payload", {{"id", id}, {"name", "Cambiada"}}}}, 150,
              refused_for_the_link);
  run_swapped("set_instance_custom_icon", {{"id", id}, {"sourcePath", (work / "picture.png").string()}}, 60,
              refused_for_the_link);
  // Each round forgets the instance, which the next finds again.
  const std::string record = test::read_text(folder() / "instance.json");
  run_swapped("delete_instance", {{"id", id}, {"deleteFiles", false}}, 100, refused_for_the_link,
              [&] { test::write_file(folder() / "instance.json", record); });
  // Nothing of the commands' own was left in the folder either.
  for (const auto& entry : fs::directory_iterator(folder()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(SwappedFolder, ANewInstancesFolderTradedAwayAsItAppearsMakesNothingOutside) {
  int made = 0, refused = 0;
  {
    NewFolderSwapper swapper({data / "instances", data / "instances" / ".creating"}, links, outside);
    for (int round = 0; round < 20; ++round) {
      const test::CommandAnswer answer =
          call("create_instance",
               {{"payload", {{"name", "Nueva"}, {"version", "1.20.1"}, {"loader", "Vanilla"}}}});
      answer.ok ? ++made : ++refused;
      // A refusal says the folder changed, or names the staging folder traded for a link.
      if (!answer.ok) {
        const std::string changed =
            "No se pudo crear la carpeta de la instancia: la carpeta cambió mientras se creaba. Vuelve a "
            "intentarlo.";
        const std::string staging =
            "No se pudo crear la carpeta de la instancia: no se pudo usar la carpeta " +
            (data / "instances" / ".creating").string() + ": ";
        EXPECT_TRUE(answer.text() == changed || answer.text().rfind(staging, 0) == 0) << answer.text();
      }
      ASSERT_EQ(test::tree_of(outside), before) << "round " << round << ": " << answer.text();
    }
  }
  std::cout << "figures: create_instance: " << made << " made, " << refused << " refused\n";
  // Whatever a creation left half made goes at the next one.
  ASSERT_TRUE(call("create_instance",
                   {{"payload", {{"name", "Después"}, {"version", "1.20.1"}, {"loader", "Vanilla"}}}})
                  .ok);
  EXPECT_FALSE(fs::exists(data / "instances" / ".creating"));
}

}  // namespace

}  // namespace swapped_folder_test
