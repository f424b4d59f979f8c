#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/app_context.h"
#include "framework/app_handle.h"

namespace quarn::framework::qt {

class MainWindow;

// The granted plug-in commands: window operations of the front end's title bar, the
// native file and message dialogs, the opener and the app's identity.
Result<nlohmann::json> handle_plugin_command(const std::string& command, const nlohmann::json& args,
                                             const AppContext& context, MainWindow& window, AppHandle& app);

}  // namespace quarn::framework::qt
