#pragma once
// Module framework, file by file:
//   app_handle.h — what the core sees of the application: data folder, events, opener, windows
//   command.h — a program command, and the binder that registers it
//   invocation.h — one call of a command, its arguments read with the framework's texts
//   record_arg.h — arguments that are whole records
//   state_registry.h — the managed states, one per type
//   task_runner.h — each spawned command on a thread of its own, never detached
//   permissions.h — which commands a page may call
//   event_batch.h — the events waiting to cross to the page; a stream's older ones left behind
//   operation.h — long operations' phase tables, Phase::at, PercentSpan and OperationReporter
//   operation_faults.h — the one fault catcher of long operations, and run_operation
//   parallel.h — the one bounded parallel runner, run_in_parallel
//   app_context.h — the read-only configuration the shell starts from
//   asset_set.h — the page's build output embedded in the executable
//   window_placement.h — the main window's first size and place
//   network_overrides.h — the tests' seam for outgoing HTTPS
//
// What the core sees of the application: data directory, events to the page, the
// opener and windows. The Qt shell implements it; tests and quarn-invoke use recorders.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/network_overrides.h"

namespace quarn::framework {

// A window on an outside sign-in page (Microsoft's), with the system's own frame. Sizes are
// inner sizes in logical pixels.
struct SignInWindowSpec {
  std::string label;
  std::string title;
  std::string url;  // the first page, https
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
};

enum class WindowEvent { CloseRequested, Destroyed };

// An event of a stream the page keeps only the newest `keep` of (a game's log lines): while more
// than that wait to cross to the page, the older ones are left behind. A `marked` one (it tells
// the page more than its place in the list: an error line lights the console's error dot) still
// crosses when none of those that do is marked; the page drops it from its list at once but
// heeds its mark.
struct StreamEvent {
  std::size_t keep = 0;
  bool marked = false;
};

// Both hooks run on the shell's main thread. The navigation hook sees the address of every
// top-level navigation (redirects included) before it happens and answers whether it may go on.
using NavigationHook = std::function<bool(const std::string& url)>;
using WindowEventHook = std::function<void(WindowEvent)>;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends a named event with its JSON payload to every web view. Callable from any thread.
  // The payload's members travel in the order they were written.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  // The same for an event of a stream; where nothing waits (tests, quarn-invoke), every one goes.
  virtual void emit_stream(std::string_view event, const nlohmann::ordered_json& payload,
                           StreamEvent /*stream*/) {
    emit(event, payload);
  }

  // The data directory, resolved afresh on each call.
  virtual std::filesystem::path data_dir() const = 0;

  // Null in the product; set only by test code.
  virtual const NetworkOverrides* network_overrides() const { return nullptr; }

  // System opener: web, mail and telephone addresses, files and folders.
  virtual Result<void> open_url(const std::string& url) = 0;
  virtual Result<void> open_path(const std::filesystem::path& path) = 0;

  // Windows by label ("main", and the sign-in window of the accounts module). Closing asks the
  // window to close as its close button would; false when no window has that label.
  virtual bool has_window(std::string_view label) const { return label == "main"; }
  virtual bool close_window(std::string_view /*label*/) { return false; }

  // Opens a sign-in window; its page never reaches program commands. Returns once the window
  // exists; the error is the shell's own text.
  virtual Result<void> open_sign_in_window(const SignInWindowSpec& /*spec*/, NavigationHook /*on_navigation*/,
                                           WindowEventHook /*on_event*/) {
    return fail("esta aplicación no muestra ventanas");
  }
};

}  // namespace quarn::framework
