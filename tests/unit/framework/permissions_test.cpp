/*
 * Checks which commands a window may call and which addresses the opener accepts. A command needs
 * a grant, the main window and the app's own origin together; the opener looks at the scheme.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/permissions.h"

namespace permissions_test {

namespace {

using namespace quarn::framework;

TEST(Permissions, GrantsPluginCommandsToTheMainWindowOfTheAppOnly) {
  auto p = Permissions::main_window_grant();
  // Pins the size of the grant: adding or removing a command means changing this number too.
  EXPECT_EQ(p.granted_count(), 103u);
  struct Case {
    std::string command, window;
    bool app_origin, allowed;
  } cases[] = {
      {"plugin:window|minimize", "main", true, true},
      {"plugin:window|set_title", "main", true, false},
      {"plugin:dialog|open", "main", true, true},
      {"plugin:opener|open_url", "main", false, false},
      {"plugin:window|minimize", "microsoft-login", true, false},
      {"list_instances", "main", true, true},
      {"list_instances", "main", false, false},
      {"list_instances", "microsoft-login", true, false},
  };
  // list_instances has no plugin prefix, yet the window and origin rules hold for it as well.
  for (const auto& c : cases)
    EXPECT_EQ(p.allows(c.command, c.window, c.app_origin), c.allowed) << c.command << " " << c.window;
  EXPECT_EQ(not_allowed_text("plugin:window|set_title"),
            "Command plugin:window|set_title not allowed by ACL");
}

TEST(Permissions, OpenerTakesSecureWebMailAndPhoneOnly) {
  // The scheme's case does not matter, and plain http is refused.
  for (auto url : {"https://modrinth.com", "HTTPS://x.org", "mailto:a@b.c", "tel:+34600000000"})
    EXPECT_TRUE(Permissions::opener_allows_url(url)) << url;
  for (auto url : {"http://example.org", "file:///etc/passwd", "javascript:alert(1)", "", "ftp://x"})
    EXPECT_FALSE(Permissions::opener_allows_url(url)) << url;
}

}  // namespace

}  // namespace permissions_test
