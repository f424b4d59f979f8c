/*
 * Builds the path of the data folder from the environment, or from the user database when HOME is
 * unset or empty; it creates nothing.
 */
#include "platform/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "base/build_info.h"

namespace quarn::platform {

std::filesystem::path resolve_data_dir() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative value such as "data" is passed over.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : "/";
    }
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return base / kIdentifier;
}

}  // namespace quarn::platform
