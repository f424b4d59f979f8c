// The one walk of a pack archive's entries, in the two ways the catalogues walk it: only the
// override folder, the launcher's own names refused at once; or every entry, each name checked,
// the launcher's names left to the check of all the pack's paths.
#include "content/pack_paths.h"

#include <gtest/gtest.h>

namespace pack_paths_test {

using namespace quarn;
using namespace quarn::content;

// What the walk makes of one stored name: "-" passed over, "!" + the failure, else the name
// handed on and, after " > ", its path in the instance.
std::string walked(std::string_view stored, const PackWalk& walk) {
  auto entry = pack_entry(stored, walk);
  if (!entry) return "!" + entry.error();
  if (!*entry) return "-";
  return (*entry)->name + ((*entry)->override_path ? " > " + *(*entry)->override_path : "");
}

TEST(PackWalk, OverrideFolderAloneOrEveryEntry) {
  const PackWalk overrides_only{.folders = {"overrides/"}, .refuse_launcher_names = true};
  const PackWalk every_entry{.folders = {"overrides/", "client-overrides/"}, .every_entry = true};
  struct Case {
    std::string stored, overrides_only, every_entry;
  } cases[] = {
      {"overrides/", "-", "-"},
      {"overrides\\config\\a.toml", "overrides/config/a.toml > config/a.toml",
       "overrides/config/a.toml > config/a.toml"},
      {"__MACOSX/overrides/._a", "-", "-"},
      {".DS_Store", "-", "-"},
      {"overrides/x/.DS_Store", "-", "-"},
      {"overrides/x.DS_Store", "overrides/x.DS_Store > x.DS_Store", "overrides/x.DS_Store > x.DS_Store"},
      {"client-overrides/options.txt", "-", "client-overrides/options.txt > options.txt"},
      {"modrinth.index.json", "-", "modrinth.index.json"},
      // outside the override folder, a name is only looked at when every entry is
      {"../evil.txt", "-", "!Segmento de ruta no permitido: ../evil.txt"},
      {"overrides/a/../../x", "!Segmento de ruta no permitido: a/../../x",
       "!Segmento de ruta no permitido: overrides/a/../../x"},
      {"overrides/instance.json", "!Ruta relativa insegura rechazada: instance.json",
       "overrides/instance.json > instance.json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(walked(c.stored, overrides_only), c.overrides_only) << c.stored;
    EXPECT_EQ(walked(c.stored, every_entry), c.every_entry) << c.stored;
  }
}

}  // namespace pack_paths_test
