// Instances made by several launchers at once (two launchers, a launcher and a script) in one data
// folder: they share the folder where new instances are made before they are placed, and none of
// them may fail because of another.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/invoke_tool.h"
#include "support/temp_dir.h"

namespace concurrent_creations_test {

using namespace quarn;
namespace fs = std::filesystem;

namespace {

TEST(ConcurrentCreations, ManyProcessesAtOnceAllMakeTheirInstance) {
  constexpr int kRounds = 3;
  constexpr int kProcesses = 40;
  test::TempDir data;
  const std::vector<std::string> args = {
      "--data-dir", data.path().string(), "create_instance",
      R"({"payload":{"name":"Nueva","version":"1.20.1","loader":"Vanilla"}})"};
  int failed = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<test::ToolRun> runs(kProcesses);
    std::vector<std::thread> starters;
    for (int i = 0; i < kProcesses; ++i)
      starters.emplace_back([&, i] { runs[i] = test::run_quarn_invoke(args); });
    for (std::thread& t : starters) t.join();
    for (const test::ToolRun& run : runs) {
      if (run.exit_code == 0) continue;
      ++failed;
      ADD_FAILURE() << "round " << round << ": " << run.answer();
    }
  }
  std::cout << "figures: " << failed << " of " << kRounds * kProcesses << " creations failed\n";

  int listed = 0;
  for (const auto& entry : fs::directory_iterator(data / "instances")) {
    ASSERT_NE(entry.path().filename().string().front(), '.') << entry.path() << " left behind";
    EXPECT_TRUE(fs::is_regular_file(entry.path() / "instance.json")) << entry.path();
    ++listed;
  }
  EXPECT_EQ(listed, kRounds * kProcesses);
}

}  // namespace

}  // namespace concurrent_creations_test
