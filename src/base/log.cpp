#include "base/log.h"

#include <cstdio>
#include <string>

namespace quarn {

void log_ignored_error(std::string_view what, std::string_view error) {
  std::string line = "Quarn Launcher: ";
  line.append(what).append(": ").append(error).append("\n");
  // Standard error is unbuffered: one write of the whole line.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace quarn
