// A launcher killed while it makes an instance (the power button, kill -9) leaves nothing that
// stays for good: the next creation takes away what it left half made, and the list never shows
// or skips a folder without its record.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "support/invoke_tool.h"
#include "support/temp_dir.h"

namespace killed_creation_test {

using namespace quarn;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> create_args(const fs::path& data) {
  return {"--data-dir", data.string(), "create_instance",
          R"({"payload":{"name":"Nueva","version":"1.20.1","loader":"Vanilla"}})"};
}

// Waits until a folder is made in one of the watched folders, then kills `child` at once. False
// when the child ended before that (or nothing came within the hang backstop).
bool kill_at_first_folder(int watch, pid_t child) {
  alignas(inotify_event) char events[4096];
  for (int waited_ms = 0; waited_ms < 60'000; waited_ms += 20) {
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 20) == 1) {
      const ssize_t n = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->mask & IN_ISDIR) return ::kill(child, SIGKILL) == 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (::waitpid(child, nullptr, WNOHANG) == child) return false;
  }
  return false;
}

TEST(KilledCreation, WhatItLeftGoesAtTheNextCreation) {
  test::TempDir data;
  const fs::path instances = data / "instances";
  ASSERT_EQ(test::run_quarn_invoke(create_args(data.path())).exit_code, 0);
  int killed = 0;
  for (int round = 0; round < 8; ++round) {
    const platform::UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    ASSERT_TRUE(watch);
    for (const fs::path& watched : {instances, instances / ".creating"})
      if (fs::is_directory(watched)) ::inotify_add_watch(watch.get(), watched.c_str(), IN_CREATE);
    const pid_t child = test::start_quarn_invoke(create_args(data.path()));
    ASSERT_GT(child, 0);
    if (kill_at_first_folder(watch.get(), child)) ++killed;
    ::waitpid(child, nullptr, 0);
  }
  std::cout << "figures: " << killed << " of 8 creations killed as their folder appeared\n";
  ASSERT_EQ(test::run_quarn_invoke(create_args(data.path())).exit_code, 0);

  // Every folder named as an instance is one, with its record; nothing is left half made.
  int listed = 0;
  for (const auto& entry : fs::directory_iterator(instances)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') continue;
    EXPECT_TRUE(fs::is_regular_file(entry.path() / "instance.json")) << name << " has no record";
    ++listed;
  }
  EXPECT_GE(listed, 2) << "the creations that were not killed";
  EXPECT_FALSE(fs::exists(instances / ".creating"));
}

}  // namespace

}  // namespace killed_creation_test
