// What an answer says is written survives a power cut: each step runs through quarn-invoke with its
// data folder on a real ext4 disk, whose power is cut a few seconds after the answer (the names
// have reached the journal by then, bytes nobody forced have not). On the disk checked and mounted
// again, every file the data folder held at the answer reads as it did then, the files the
// loopback servers served carry their bytes, and the commands read the records back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "integration/install/synthetic_version.h"
#include "integration/modrinth/modpack_pack.h"
#include "integration/modrinth/modrinth_mirror.h"
#include "security/digest.h"
#include "support/invoke_tool.h"
#include "support/power_cut_disk.h"
#include "support/temp_dir.h"

namespace power_cut_test {

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// The journal commits every second: three seconds after an answer its renames are on the disk,
// while the bytes of a file nobody forced there wait for the kernel's write-back (30 s).
constexpr auto kJournalCommitWait = std::chrono::seconds(3);

// `size` bytes that tell where they belong.
std::string bytes_of(const std::string& label, std::size_t size) {
  std::string out;
  for (std::size_t line = 0; out.size() < size; ++line) out += label + " " + std::to_string(line) + "\n";
  out.resize(size);
  return out;
}

struct FileOnDisk {
  std::uintmax_t size = 0;
  std::string sha256;
};

// Every regular file below `root`, by its path relative to it.
std::map<std::string, FileOnDisk> files_below(const fs::path& root) {
  std::map<std::string, FileOnDisk> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    out[fs::relative(entry.path(), root).generic_string()] = {bytes.size(), security::sha256_hex(bytes)};
  }
  return out;
}

// How much of what was written reads whole after the cut.
struct Tally {
  std::size_t files = 0, whole = 0, records = 0, whole_records = 0;
  std::uintmax_t bytes = 0, bytes_read = 0;
  std::vector<std::string> broken;

  void add(const std::string& path, std::uintmax_t size, const std::string& sha256,
           const std::map<std::string, FileOnDisk>& after) {
    const auto found = after.find(path);
    const bool is_whole = found != after.end() && found->second.sha256 == sha256;
    const bool is_record = path.ends_with(".json");
    ++files;
    whole += is_whole;
    records += is_record;
    whole_records += is_record && is_whole;
    bytes += size;
    if (found != after.end()) bytes_read += found->second.size;
    if (!is_whole)
      broken.push_back(path + (found == after.end() ? " (missing)"
                                                    : " (" + std::to_string(found->second.size) + " of " +
                                                          std::to_string(size) + " bytes)"));
  }
  std::string summary() const {
    std::string out = std::to_string(whole) + " of " + std::to_string(files) + " files whole (" +
                      std::to_string(bytes_read) + " of " + std::to_string(bytes) + " bytes read)";
    if (records > 0)
      out += ", " + std::to_string(whole_records) + " of " + std::to_string(records) + " records whole";
    for (std::size_t i = 0; i < broken.size() && i < 6; ++i)
      out += (i == 0 ? "; broken: " : ", ") + broken[i];
    if (broken.size() > 6) out += ", ...";
    return out;
  }
};

class PowerCut;

struct Case {
  std::string name;
  // What is on the disk for good before the step (the test flushes it itself); may be empty.
  std::function<void(PowerCut&)> before;
  // The step whose answer the power is cut after; answers the answer.
  std::function<Json(PowerCut&)> step;
  // What the commands read back from the disk mounted again.
  std::function<void(PowerCut&, const Json& answer)> read_back;
  // Cut right at the answer rather than after the journal's next commit: a step that only
  // renames and removes is on the disk by then whether it flushed or not.
  bool at_once = false;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// The data folder on a disk of its own, and the loopback servers.
class OnItsOwnDisk : public ::testing::Test {
 public:
  void SetUp() override {
    if (!disk.ready()) GTEST_SKIP() << "no disk whose power can be cut: " << disk.why();
  }

  fs::path data() const { return disk / "quarn"; }

  test::ToolRun invoke(const std::string& command, const Json& args,
                       const std::vector<std::string>& environment = {}) {
    return test::run_quarn_invoke(
        test::invoke_args(
            data(), server,
            {test::kModrinthApi, test::kModrinthCdn, "piston-meta.mojang.com", "piston-data.mojang.com",
             "libraries.minecraft.net", "resources.download.minecraft.net", "maven.fabricmc.net"},
            command, args.dump()),
        environment);
  }
  // The answer of a command that has to succeed; null (and a failure) otherwise.
  Json ok(const std::string& command, const Json& args) {
    const test::ToolRun run = invoke(command, args);
    EXPECT_EQ(run.exit_code, 0) << command << ": " << run.answer();
    return run.exit_code == 0 ? Json::parse(run.answer()) : Json();
  }
  std::string new_instance(const std::string& name) {
    const Json made =
        ok("create_instance", {{"payload", {{"name", name}, {"version", "1.20.1"}, {"loader", "Vanilla"}}}});
    return made.value("id", "");
  }
  // The record list_instances gives for `wanted`, or null when it leaves it out.
  Json listed_instance(const std::string& wanted) {
    for (const Json& record : ok("list_instances", Json::object()))
      if (record.value("id", "") == wanted) return record;
    return nullptr;
  }

  test::PowerCutDisk disk;
  test::TempDir work;
  test::HttpsFixtureServer server;
  test::ModrinthMirror mirror{server};
  test::Mirror game{server};
  test::SyntheticVersion version{game};
  test::PackBuilder pack{server, {{"minecraft", test::kVersion}}};
  // Files by their path in the data folder, with the bytes the servers served for them.
  std::map<std::string, std::string> served;
  std::string id;
};

class PowerCut : public OnItsOwnDisk, public ::testing::WithParamInterface<Case> {};

const Case kNewInstance{
    "NewInstance", nullptr,
    [](PowerCut& t) {
      return t.ok("create_instance",
                  {{"payload", {{"name", "Nueva"}, {"version", "1.20.1"}, {"loader", "Vanilla"}}}});
    },
    [](PowerCut& t, const Json& answer) {
      EXPECT_EQ(t.listed_instance(answer.value("id", "")), answer) << "list_instances leaves it out";
    },
    // its folder comes in one rename, which has to be on the disk as well
    true};

const Case kFirstAccount{
    "FirstAccount", nullptr,
    [](PowerCut& t) {
      return t.ok("create_offline_account", {{"username", "Steve"}});
    },
    [](PowerCut& t, const Json& answer) { EXPECT_EQ(t.ok("list_accounts", Json::object()), answer); }};

const Case kUpdate{
    "Update", [](PowerCut& t) { t.id = t.new_instance("Antes"); },
    [](PowerCut& t) {
      return t.ok(
          "update_instance",
          {{"payload", {{"id", t.id}, {"name", "Después"}, {"memoryMb", 4096}, {"jvmArgs", "-Xss1M"}}}});
    },
    [](PowerCut& t, const Json& answer) { EXPECT_EQ(t.listed_instance(t.id), answer); }};

// A pack of a few mods and some hundred overrides, on a small game version: its answer says
// installed, so each of its files and the game's are there.
constexpr int kPackMods = 5;
constexpr int kPackOverrides = 300;

const Case kImport{
    "ImportAnsweredInstalled", nullptr,
    [](PowerCut& t) {
      std::map<std::string, std::string> in_instance;
      for (int i = 0; i < kPackMods; ++i) {
        const std::string path = "mods/m" + std::to_string(i) + ".jar";
        in_instance[path] = bytes_of(path, 64 << 10);
        t.pack.file(path, in_instance[path]);
      }
      for (int i = 0; i < kPackOverrides; ++i) {
        const std::string path = "config/c" + std::to_string(i) + ".toml";
        in_instance[path] = bytes_of(path, 1500);
        t.pack.entry("overrides/" + path, in_instance[path]);
      }
      std::ofstream(t.work / "p.mrpack", std::ios::binary) << t.pack.bytes();
      const Json answer = t.ok("import_local_mrpack", {{"mrpackPath", (t.work / "p.mrpack").string()}});
      if (!answer.contains("instance")) return answer;
      const std::string id = answer["instance"].value("id", "");
      for (const auto& [path, bytes] : in_instance) t.served["instances/" + id + "/" + path] = bytes;
      const std::string jar =
          std::string("minecraft_core/versions/") + test::kVersion + "/" + test::kVersion + ".jar";
      t.served[jar] = test::SyntheticVersion::kClientJar;
      return answer;
    },
    [](PowerCut& t, const Json& answer) {
      ASSERT_EQ(answer["instance"]["installed"], true) << answer;
      const Json listed = t.listed_instance(answer["instance"].value("id", ""));
      EXPECT_EQ(listed, answer["instance"]) << "list_instances leaves it out";
    }};

const Case kContent{
    "ContentInstall", [](PowerCut& t) { t.id = t.new_instance("Con contenido"); },
    [](PowerCut& t) {
      const std::string bytes = bytes_of("paisajes", 200 << 10);
      t.mirror.project("RPACK001", "resourcepack");
      t.mirror.version("RPACK001", "VRPACK01", {"Paisajes.zip", bytes, {"1.20.1"}, {"minecraft"}});
      t.served["instances/" + t.id + "/resourcepacks/Paisajes.zip"] = bytes;
      return t.ok("install_modrinth_content", {{"request",
                                                {{"projectId", "RPACK001"},
                                                 {"instanceId", t.id},
                                                 {"version", "1.20.1"},
                                                 {"loader", "vanilla"}}}});
    },
    [](PowerCut& t, const Json&) { EXPECT_TRUE(t.listed_instance(t.id).is_object()); }};

// A deletion, of the record alone or of the whole folder: the instance does not come back.
Case deletion(const char* name, bool delete_files) {
  return {name, [](PowerCut& t) { t.id = t.new_instance("Borrada"); },
          [delete_files](PowerCut& t) {
            return t.ok("delete_instance", {{"id", t.id}, {"deleteFiles", delete_files}});
          },
          [](PowerCut& t, const Json& answer) {
            EXPECT_EQ(answer, Json::array());
            EXPECT_EQ(t.listed_instance(t.id), nullptr) << "the deleted instance is back";
          },
          true};
}

TEST_P(PowerCut, WhatTheAnswerSaysWrittenIsOnTheDisk) {
  const Case& c = GetParam();
  if (c.before) {
    c.before(*this);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(disk.flush(), "");
  }
  const Json answer = c.step(*this);
  ASSERT_FALSE(HasFailure());
  // What the data folder holds at the answer, as the launcher left it (read from memory: reading
  // forces nothing onto the disk).
  const auto at_answer = files_below(data());
  if (!c.at_once) std::this_thread::sleep_for(kJournalCommitWait);
  ASSERT_EQ(disk.cut_power(), "");

  const auto after = files_below(data());
  Tally written;
  for (const auto& [path, file] : at_answer) written.add(path, file.size, file.sha256, after);
  Tally from_servers;
  for (const auto& [path, bytes] : served)
    from_servers.add(path, bytes.size(), security::sha256_hex(bytes), after);
  std::cout << "figures: " << c.name << " on " << disk.device_name() << " (e2fsck " << disk.fsck_status()
            << "): " << written.summary();
  if (from_servers.files > 0) std::cout << "; of the served files: " << from_servers.summary();
  std::cout << "\n";
  EXPECT_EQ(written.whole, written.files) << written.summary();
  EXPECT_EQ(from_servers.whole, from_servers.files) << from_servers.summary();
  c.read_back(*this, answer);
}

// A content install whose disk stops right before its barrier, as if it failed just then (ext4's
// error, written by quarn-invoke itself at its first syncfs), answers a failure in the user's
// words, never "installed".
TEST_F(OnItsOwnDisk, AnInstallWhoseDiskStopsAtItsBarrierFails) {
  id = new_instance("Con contenido");
  ASSERT_EQ(disk.flush(), "");
  mirror.project("RPACK001", "resourcepack");
  mirror.version("RPACK001", "VRPACK01",
                 {"Paisajes.zip", bytes_of("paisajes", 200 << 10), {"1.20.1"}, {"minecraft"}});
  // A sanitized quarn-invoke lets the library come before its runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const test::ToolRun run = invoke(
      "install_modrinth_content",
      {{"request",
        {{"projectId", "RPACK001"}, {"instanceId", id}, {"version", "1.20.1"}, {"loader", "vanilla"}}}},
      {std::string("LD_PRELOAD=") + QUARN_STOP_DISK_AT_SYNCFS_LIBRARY,
       "QUARN_STOP_DISK_AT_SYNCFS=" + disk.stop_trigger().string(),
       std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"});
  EXPECT_FALSE(std::ofstream(disk / "after-the-install")) << "the disk did not stop";
  EXPECT_EQ(run.exit_code, 1) << run.answer();
  EXPECT_EQ(
      Json::parse(run.answer(), nullptr, false),
      Json({{"error",
             "No se pudieron guardar en el disco los archivos instalados: el disco es de solo lectura"}}));

  ASSERT_EQ(disk.cut_power(), "");
  EXPECT_TRUE(listed_instance(id).is_object());
}

INSTANTIATE_TEST_SUITE_P(Steps, PowerCut,
                         ::testing::Values(kNewInstance, kFirstAccount, kUpdate, kImport, kContent,
                                           deletion("ForgetTheRecord", false),
                                           deletion("DeleteWithFiles", true)),
                         [](const ::testing::TestParamInfo<Case>& step) { return step.param.name; });

}  // namespace power_cut_test
