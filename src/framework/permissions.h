#pragma once
// Which commands a page may call. Plug-in commands ("plugin:<name>|<command>") are
// granted to window "main" and pages of the app's own origin only; the program's own
// commands are held to the same window and origin (no other page may reach the back end).
#include <string>
#include <string_view>
#include <vector>

namespace quarn::framework {

inline constexpr std::string_view kMainWindowLabel = "main";

class Permissions {
 public:
  static Permissions main_window_grant();

  // True when the call may proceed; the caller answers `not_allowed_text` otherwise.
  bool allows(std::string_view command, std::string_view window_label, bool from_app_origin) const;
  bool is_granted_plugin_command(std::string_view command) const;
  std::size_t granted_count() const { return granted_.size(); }

  // The opener's scope: mail, telephone and secure web addresses.
  static bool opener_allows_url(std::string_view url);

 private:
  std::vector<std::string> granted_;
};

std::string not_allowed_text(std::string_view command);

}  // namespace quarn::framework
