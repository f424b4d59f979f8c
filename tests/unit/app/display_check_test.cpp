#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/display_check.h"

namespace display_check_test {

namespace {

struct DisplayCase {
  const char* what;
  std::map<std::string, std::string> env;
  std::vector<const char*> args;
  bool refused;
};

TEST(MissingDisplay, RefusedOnlyWhenNoDisplayServerAndNoOtherPlatform) {
  const std::vector<DisplayCase> cases = {
      {"nothing set", {}, {}, true},
      {"both empty", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, true},
      {"empty platform choice", {{"QT_QPA_PLATFORM", ""}}, {}, true},
      {"a platform value is not an option", {}, {"offscreen"}, true},
      {"X display", {{"DISPLAY", ":0"}}, {}, false},
      {"Wayland only", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
      {"offscreen platform", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
      {"platform on the command line", {}, {"-platform", "offscreen"}, false},
      {"platform with two dashes", {}, {"--platform", "vnc"}, false},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"quarn-launcher"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto message = quarn::app::missing_display_message(
        static_cast<int>(argv.size()), argv.data(), [&](const char* name) -> const char* {
          const auto it = c.env.find(name);
          return it == c.env.end() ? nullptr : it->second.c_str();
        });
    EXPECT_EQ(message.has_value(), c.refused) << c.what;
  }
}

TEST(MissingDisplay, MessageNamesTheVariablesAndXvfbRun) {
  const char* argv[] = {"quarn-launcher"};
  const auto message = quarn::app::missing_display_message(1, argv, [](const char*) { return nullptr; });
  ASSERT_TRUE(message);
  EXPECT_EQ(message->rfind("Error al iniciar Quarn Launcher: ", 0), 0u) << *message;
  for (const char* word : {"DISPLAY", "WAYLAND_DISPLAY", "xvfb-run"})
    EXPECT_NE(message->find(word), std::string::npos) << word;
}

}  // namespace

}  // namespace display_check_test
