#pragma once
// An X server of its own for a test (Xvfb, no TCP), on the display number it chose. Like any X
// server that is not told otherwise, it starts afresh whenever its last client leaves.
#include <sys/types.h>

#include <string>
#include <vector>

namespace quarn::test {

class XServer {
 public:
  // `extra`: further arguments of Xvfb's. Stopped (SIGTERM) and waited for at the end.
  explicit XServer(const std::vector<std::string>& extra = {});
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // False when Xvfb is not installed.
  bool found() const { return pid_ > 0 || !number_.empty(); }
  // Empty when it did not come up.
  const std::string& number() const { return number_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string number_;
};

}  // namespace quarn::test
