// Child processes with read outputs: both pipes drained at once, the null device as input, exit
// statuses and signals, the working folder, the output cap and the time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace process_test {

using namespace quarn;

namespace {

Result<platform::ProcessOutput> sh(const std::string& script, const platform::ProcessOptions& options = {}) {
  return platform::run_process("/bin/sh", {"-c", script}, options);
}

}  // namespace

TEST(Process, BothOutputsAreReadWhileTheChildWrites) {
  // Far more than a pipe holds, on both outputs, interleaved: a reader of one pipe at a time hangs.
  auto r =
      sh("i=0; while [ $i -lt 64 ]; do head -c 32768 /dev/zero | tr '\\0' o; head -c 32768 /dev/zero | tr "
         "'\\0' e >&2; "
         "i=$((i+1)); done; exit 3");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(r->out.size(), 64u * 32768);
  EXPECT_EQ(r->err.size(), 64u * 32768);
  EXPECT_EQ(r->out.find_first_not_of('o'), std::string::npos);
}

TEST(Process, InputIsEmptyAndTheFolderIsChosen) {
  test::TempDir dir;
  platform::ProcessOptions options;
  options.working_dir = dir.path();
  auto r = sh("cat; pwd", options);  // cat ends at once on the null device
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, dir.path().string() + "\n");
}

TEST(Process, SignalsCapsAndTimeOut) {
  EXPECT_EQ(sh("kill -9 $$")->exit_code, -9);

  platform::ProcessOptions capped;
  capped.max_output_bytes = 10;
  auto r = sh("head -c 100000 /dev/zero | tr '\\0' x", capped);
  EXPECT_EQ(r->out, std::string(10, 'x'));
  EXPECT_EQ(r->exit_code, 0);

  platform::ProcessOptions timed;
  timed.timeout = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  // The child's own child holds the pipes too; the whole group goes.
  r = sh("sleep 30 & sleep 30", timed);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::seconds(20));  // not the 30 s of the sleeps
}

TEST(Process, ProgramsThatCannotStart) {
  test::TempDir dir;
  EXPECT_EQ(platform::run_process((dir / "none").string(), {}).error(), "el archivo o la carpeta no existe");
  EXPECT_EQ(platform::run_process("quarn-no-such-program", {}).error(), "el archivo o la carpeta no existe");
  // The system's reasons, in the user's words.
  const auto program = [&](const char* name, const std::string& bytes, std::filesystem::perms perms) {
    std::ofstream(dir / name) << bytes;
    std::filesystem::permissions(dir / name, perms);
    return platform::run_process((dir / name).string(), {}).error();
  };
  using std::filesystem::perms;
  EXPECT_EQ(program("plain", "#!/bin/sh\n", perms::owner_read | perms::owner_write), "permiso denegado");
  EXPECT_EQ(program("garbage", std::string(64, '\x01'), perms::owner_all), "no es un programa ejecutable");
  EXPECT_FALSE(platform::find_in_path("sh/x"));
  EXPECT_TRUE(platform::find_in_path("sh"));
}

}  // namespace process_test
