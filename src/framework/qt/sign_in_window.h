#pragma once
// The window of an outside sign-in page. It has the system's frame, a profile of its own that
// keeps nothing on disk, and no web channel: the remote page inside never reaches a program
// command. Every top-level navigation goes to the core's hook first; frames may only load https.
#include <QWidget>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "base/result.h"
#include "framework/app_handle.h"

class QWebEngineProfile;
class QWebEngineView;

namespace quarn::framework::qt {

class SignInWindow : public QWidget {
  Q_OBJECT
 public:
  SignInWindow(const SignInWindowSpec& spec, NavigationHook on_navigation, WindowEventHook on_event);
  ~SignInWindow() override;

  // Told when the window accepted a close, before Qt deletes it.
  std::function<void()> on_closing;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  WindowEventHook on_event_;
  QWebEngineProfile* profile_ = nullptr;
  QWebEngineView* view_ = nullptr;
};

// The open sign-in windows by label. Lookups may come from any thread; windows are opened and
// closed on the main thread only.
class SignInWindows {
 public:
  bool has(std::string_view label) const;
  bool close(std::string_view label);
  Result<void> open(const SignInWindowSpec& spec, NavigationHook on_navigation, WindowEventHook on_event);

 private:
  void forget(const std::string& label, const SignInWindow* window);

  mutable std::mutex mutex_;
  std::map<std::string, SignInWindow*, std::less<>> windows_;
};

}  // namespace quarn::framework::qt
