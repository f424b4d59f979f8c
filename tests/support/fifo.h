#pragma once
// FIFOs where a file is expected. Opening one for reading waits for a writer, so a reader that
// does not look at the file type first blocks for ever; these helpers keep such a fault from
// hanging the test run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <type_traits>
#include <utility>

namespace quarn::test {

inline void make_fifo(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// Runs `call` on its own thread and answers its result. A call still running after half a minute
// is taken to wait on the FIFO at `fifo`: the test fails, and a writer that opens and closes the
// FIFO lets the call see an empty file and end.
template <class F>
std::invoke_result_t<F> without_waiting_on(const std::filesystem::path& fifo, F&& call) {
  auto running = std::async(std::launch::async, std::forward<F>(call));
  if (running.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "still waiting on the FIFO " << fifo;
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  return running.get();
}

}  // namespace quarn::test
