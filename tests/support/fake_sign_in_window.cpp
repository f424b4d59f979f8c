/*
 * Keeps at most one sign-in window as a record and lets the test drive the hooks attached to it.
 * An open runs the one-shot action, then spends a planned failure if one is set, and otherwise
 * closes a window of the same label, stores the new record and wakes the waiters. One mutex guards
 * the state, and the action and the hooks are called after it is released, so they can call back
 * into this object.
 */
#include "support/fake_sign_in_window.h"

#include <chrono>

namespace quarn::test {

bool FakeSignInWindows::has_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  return window_ && window_->spec.label == label;
}

bool FakeSignInWindows::close_window(std::string_view label) {
  std::optional<Window> closing;
  {
    std::lock_guard lock(windows_mutex_);
    if (!window_ || window_->spec.label != label) return false;
    closing = std::move(window_);
    // Moving from an optional leaves it engaged, so without the reset has_window would still look
    // at the emptied record.
    window_.reset();
    ++closes_;
  }
  // The hooks run without the lock held, as the shell runs them on its own thread.
  if (closing->on_event) {
    closing->on_event(framework::WindowEvent::CloseRequested);
    closing->on_event(framework::WindowEvent::Destroyed);
  }
  return true;
}

Result<void> FakeSignInWindows::open_sign_in_window(const framework::SignInWindowSpec& spec,
                                                    framework::NavigationHook on_navigation,
                                                    framework::WindowEventHook on_event) {
  std::function<void()> before;
  {
    std::lock_guard lock(windows_mutex_);
    // Taken and cleared in one step, so an action that itself opens a window does not run again.
    before = std::exchange(before_open_, nullptr);
  }
  if (before) before();
  {
    std::lock_guard lock(windows_mutex_);
    // Checked after the action, which may therefore plan the failure of this very open. A failed
    // open leaves the current window and the list of opened ones as they were.
    if (open_failure_) {
      std::string error = std::move(*open_failure_);
      open_failure_.reset();
      return fail(error);
    }
  }
  // Called between the two locked blocks, as it takes the same non-recursive mutex.
  close_window(spec.label);  // one window per label, as in the shell
  {
    std::lock_guard lock(windows_mutex_);
    window_ = Window{spec, std::move(on_navigation), std::move(on_event)};
    opened_.push_back(spec);
  }
  opened_cv_.notify_all();
  return {};
}

void FakeSignInWindows::fail_next_open(std::string error) {
  std::lock_guard lock(windows_mutex_);
  open_failure_ = std::move(error);
}

void FakeSignInWindows::before_next_open(std::function<void()> action) {
  std::lock_guard lock(windows_mutex_);
  before_open_ = std::move(action);
}

std::vector<framework::SignInWindowSpec> FakeSignInWindows::opened() const {
  std::lock_guard lock(windows_mutex_);
  return opened_;
}

std::size_t FakeSignInWindows::closes() const {
  std::lock_guard lock(windows_mutex_);
  return closes_;
}

bool FakeSignInWindows::wait_for_opened(std::size_t count, int timeout_ms) const {
  std::unique_lock lock(windows_mutex_);
  // Counts all windows opened so far, closed ones included, and returns at once when there are
  // already enough.
  return opened_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return opened_.size() >= count; });
}

std::optional<bool> FakeSignInWindows::navigate(const std::string& url) {
  framework::NavigationHook hook;
  {
    std::lock_guard lock(windows_mutex_);
    if (!window_) return std::nullopt;
    // A copy, so a hook that closes its own window is not destroyed while it runs.
    hook = window_->on_navigation;
  }
  return hook(url);
}

std::string FakeSignInWindows::redirect_with_state(const std::string& query) const {
  std::lock_guard lock(windows_mutex_);
  const std::string state = window_ ? query_value(window_->spec.url, "state") : std::string();
  return "https://login.live.com/oauth20_desktop.srf?" + query + "&state=" + state;
}

std::string query_value(const std::string& url, const std::string& key) {
  const std::size_t q = url.find('?');
  if (q == std::string::npos) return {};
  std::string_view rest = std::string_view(url).substr(q + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (piece.substr(0, key.size() + 1) == key + "=") return std::string(piece.substr(key.size() + 1));
  }
  return {};
}

}  // namespace quarn::test
