#pragma once
// Module framework/qt (quarn_shell, the only Qt code), file by file:
//   shell.h — the desktop shell seen from start-up, without any Qt type
//   main_window.h — the borderless main window
//   app_page.h — the main view's page, kept on the app's origin
//   bridge.h — the object the page reaches over the web channel
//   bootstrap_script.h — the page-side client injected before any page script
//   scheme_handler.h — the embedded assets on the app's own scheme
//   plugin_commands.h — the title bar's window operations, dialogs, the opener, the app's identity
//   sign_in_window.h — the window of an outside sign-in page, without the web channel
//   memory_return.h — freed heap memory handed back once the launcher has gone quiet
//   launcher_end.h — the launcher's one end, whichever of its ends comes first: the storage saved once
//   end_signals.h — the end of a session (SIGTERM, SIGHUP, SIGINT) ends the launcher as its close does
//   x_connection_end.h — the end of the X connection, whichever way it comes, is one of the launcher's ends
//   storage_closed.h — waits until the web engine has written out and closed the page's storage
//
// The desktop shell, seen from start-up without any Qt type: create it, register states,
// install the dispatcher, build it from the app context, run the event loop.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/app_context.h"
#include "framework/invocation.h"
#include "framework/state_registry.h"

namespace quarn::framework::qt {

// Handles one program command; false when the name is unknown. `reply` may be called from
// any thread; the shell brings the answer back to its main thread.
using DispatchFn = std::function<bool(Invocation, std::function<void(bool, nlohmann::ordered_json)>)>;

enum class Plugin { Dialog, Opener };

// Told why the application could not be built when Qt itself gives up during start-up
// (no display, no web engine); it ends the process and does not return.
using StartFailureFn = std::function<void(const std::string& why)>;

class Shell {
 public:
  Shell(int& argc, char** argv, StartFailureFn on_start_failure = {});
  ~Shell();

  void add_plugin(Plugin plugin);
  StateRegistry& states();
  void set_dispatcher(DispatchFn dispatcher);
  // Test builds only: the network seam handed to commands (the released program sets none).
  void set_network_overrides(NetworkOverrides overrides);
  // Test builds only: the main thread stops this long before it handles each window command, as
  // on a busy machine (the released program sets none).
  void set_window_command_pause(std::chrono::milliseconds pause);

  // Creates the main window from the context. Fails when a plug-in or the web view cannot start.
  Result<void> build(AppContext context);

  // Runs the event loop until the last window closes, then ends the process with the loop's code
  // (or as an end that came before it asks: launcher_end.h).
  [[noreturn]] void run();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Registers the app's URL scheme; must run before the application object exists.
void register_app_scheme();

}  // namespace quarn::framework::qt
