#pragma once
// A test AppHandle with sign-in windows that exist only as records: the test plays the user
// and the page (navigations, the close button) by calling the hooks the core attached, as the
// shell would on its main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/event_recorder.h"

namespace quarn::test {

class FakeSignInWindows : public EventRecorder {
 public:
  using EventRecorder::EventRecorder;

  bool has_window(std::string_view label) const override;
  // Closing by label runs the window's close-requested and destroyed events.
  bool close_window(std::string_view label) override;
  Result<void> open_sign_in_window(const framework::SignInWindowSpec& spec,
                                   framework::NavigationHook on_navigation,
                                   framework::WindowEventHook on_event) override;

  // The next open fails with this text.
  void fail_next_open(std::string error);
  // Runs at the start of the next open, before anything else (to order overlapping sign-ins).
  void before_next_open(std::function<void()> action);

  // Every window opened so far, in order.
  std::vector<framework::SignInWindowSpec> opened() const;
  std::size_t closes() const;
  // Waits until `count` windows have been opened (false after `timeout_ms`).
  bool wait_for_opened(std::size_t count, int timeout_ms = 10000) const;
  // The open window's page navigates to `url`: whether the window lets it go on, or nothing
  // when no window is open.
  std::optional<bool> navigate(const std::string& url);
  // The redirect page with this query, plus the state of the open window's authorization page.
  std::string redirect_with_state(const std::string& query) const;

 private:
  struct Window {
    framework::SignInWindowSpec spec;
    framework::NavigationHook on_navigation;
    framework::WindowEventHook on_event;
  };

  mutable std::mutex windows_mutex_;
  mutable std::condition_variable opened_cv_;
  std::optional<Window> window_;
  std::vector<framework::SignInWindowSpec> opened_;
  std::size_t closes_ = 0;
  std::optional<std::string> open_failure_;
  std::function<void()> before_open_;
};

// The value of `key` in the query of `url` (as written, not decoded), or "".
std::string query_value(const std::string& url, const std::string& key);

}  // namespace quarn::test
