#pragma once
// The Qt shell: the only Qt code (quarn_shell): shell, main window, web page, bridge, scheme
// handler, plug-in commands, the sign-in windows (sign_in_window.h).
//
// The desktop shell, seen from start-up without any Qt type: create it, register states,
// install the dispatcher, build it from the app context, run the event loop.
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

  // Creates the main window from the context. Fails when a plug-in or the web view cannot start.
  Result<void> build(AppContext context);

  // Runs the event loop until the last window closes, then ends the process with the loop's code.
  [[noreturn]] void run();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Registers the app's URL scheme; must run before the application object exists.
void register_app_scheme();

}  // namespace quarn::framework::qt
