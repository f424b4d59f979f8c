// A data folder on a FUSE file system (bindfs, a passthrough), as a home on a network disk or a
// FUSE mount is: it has no rename that refuses to replace, and a new instance is still placed
// without ever replacing what stands at its name. Every instance command is run through
// quarn-invoke there. Skipped, saying why, where FUSE cannot be mounted.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "helpers.h"
#include "instances/create.h"
#include "instances/new_folder.h"
#include "instances/store.h"
#include "support/event_recorder.h"
#include "support/fuse_disk.h"
#include "support/invoke_tool.h"
#include "support/temp_dir.h"

namespace fuse_disk_test {

using namespace quarn;
using namespace quarn::instances;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The error a rename that refuses to replace gets on `disk`, or 0 where it has that rename.
int no_replace_refusal(const fs::path& disk) {
  fs::create_directories(disk / "probe-from");
  const int refused = ::renameat2(AT_FDCWD, (disk / "probe-from").c_str(), AT_FDCWD,
                                  (disk / "probe-to").c_str(), RENAME_NOREPLACE) == 0
                          ? 0
                          : errno;
  fs::remove_all(disk / "probe-from");
  fs::remove_all(disk / "probe-to");
  return refused;
}

Json invoke(const fs::path& data, const std::string& command, const Json& args) {
  const test::ToolRun run = test::run_quarn_invoke({"--data-dir", data.string(), command, args.dump()});
  EXPECT_EQ(run.exit_code, 0) << command << ": " << run.answer();
  return run.exit_code == 0 ? Json::parse(run.answer()) : Json();
}

TEST(FuseDisk, EveryInstanceCommandWorksThere) {
  test::TempDir dir;
  // Made before the mount: the picture library's threads would share the thread's own mounts.
  const fs::path picture = dir / "picture.png";
  test::write_file(picture,
                   test::make_image("png", 16, 16, 3, [](int x, int y, int) { return (x * y) % 256; }));
  const test::FuseDisk disk(dir / "backing", dir / "mounted");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const int refusal = no_replace_refusal(disk.path());
  ASSERT_TRUE(refusal == EINVAL || refusal == ENOSYS || refusal == ENOTSUP)
      << "this bindfs renames without replacing (" << refusal << "): the test no longer shows the other way";

  const fs::path data = disk.path() / "data";
  const Json payload = {{"name", "En FUSE"}, {"version", "1.20.1"}, {"loader", "Vanilla"}};
  const Json made = invoke(data, "create_instance", {{"payload", payload}});
  ASSERT_TRUE(made.contains("id")) << made.dump();
  const std::string id = made["id"];
  EXPECT_TRUE(fs::is_regular_file(dir / "backing" / "data" / "instances" / id / "instance.json"));
  EXPECT_TRUE(fs::is_directory(dir / "backing" / "data" / "instances" / id / "mods"));
  EXPECT_FALSE(fs::exists(data / "instances" / ".creating"));

  EXPECT_EQ(invoke(data, "update_instance", {{"payload", {{"id", id}, {"name", "Cambiada"}}}})["name"],
            "Cambiada");
  EXPECT_EQ(invoke(data, "set_instance_custom_icon", {{"id", id}, {"sourcePath", picture.string()}})["icon"],
            "custom");
  EXPECT_EQ(invoke(data, "list_instances", Json::object()).size(), 1u);
  EXPECT_EQ(invoke(data, "delete_instance", {{"id", id}, {"deleteFiles", false}}), Json::array());
  EXPECT_TRUE(fs::is_directory(data / "instances" / id / "mods"));

  const std::string second = invoke(data, "create_instance", {{"payload", payload}}).value("id", "");
  EXPECT_EQ(invoke(data, "delete_instance", {{"id", second}, {"deleteFiles", true}}), Json::array());
  EXPECT_FALSE(fs::exists(data / "instances" / second));
}

// There a new instance's name is claimed with an empty folder before a plain rename replaces the
// claim. Whatever comes to stand at the name meanwhile (seen free, not yet claimed; or put into the
// claim) stays as it was, and the creation is refused as for a name already taken.
TEST(FuseDisk, WhatComesToStandAtTheNewNameIsNeverReplaced) {
  test::TempDir dir;
  const test::FuseDisk disk(dir / "backing", dir / "mounted");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const struct {
    const char* what;
    bool claimed;  // put there once the claim stands, else before it
    void (*plant)(const fs::path& at, const fs::path& outside);
  } cases[] = {
      {"an empty folder", false, [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
      {"a folder with a file", false,
       [](const fs::path& at, const fs::path&) { test::write_file(at / "mine.txt", "mine"); }},
      {"a file", false, [](const fs::path& at, const fs::path&) { test::write_file(at, "mine"); }},
      {"a link to a folder", false,
       [](const fs::path& at, const fs::path& outside) { fs::create_directory_symlink(outside, at); }},
      {"a file put in the claim", true,
       [](const fs::path& at, const fs::path&) { test::write_file(at / "mine.txt", "mine"); }},
  };
  const fs::path outside = dir / "outside";
  test::write_file(outside / "keep.txt", "mine");
  for (const auto& c : cases) {
    const fs::path data = disk.path() / c.what;
    const fs::path at = data / "instances" / kId;
    struct stat planted {};
    const auto plant = [&] {
      c.plant(at, outside);
      ::lstat(at.c_str(), &planted);
    };
    ClaimSteps steps;
    (c.claimed ? steps.claimed : steps.before_claim) = plant;
    set_claim_steps_for_tests(steps);
    test::EventRecorder app{data};
    InstanceState state;
    CreateInstancePayload p;
    p.name = "Nueva";
    p.version = "1.20.1";
    const Result<Instance> created = create_instance_on_disk(app, state, p, *InstanceId::check(kId));
    set_claim_steps_for_tests({});
    EXPECT_EQ(created ? "created" : created.error(),
              "No se pudo crear la carpeta de la instancia: ya hay algo con ese nombre")
        << c.what;
    struct stat after {};
    ASSERT_EQ(::lstat(at.c_str(), &after), 0) << c.what;
    EXPECT_EQ(after.st_ino, planted.st_ino) << c.what << ": what stood there was replaced";
    if (S_ISDIR(after.st_mode)) {
      EXPECT_EQ(std::distance(fs::directory_iterator(at), fs::directory_iterator()),
                fs::exists(at / "mine.txt") ? 1 : 0)
          << c.what;
    }
    EXPECT_TRUE(scan_instances(app)->empty()) << c.what;
    EXPECT_FALSE(fs::exists(data / "instances" / ".creating")) << c.what;
    EXPECT_EQ(test::read_text(outside / "keep.txt"), "mine") << c.what;
  }
}

}  // namespace

}  // namespace fuse_disk_test
