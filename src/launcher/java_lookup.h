#pragma once
#include "framework/app_handle.h"
#include "launcher/java_choice.h"

namespace quarn::launcher {

// The Java module's probe and scan of this machine.
JavaLookup system_java_lookup(const framework::AppHandle& app);

}  // namespace quarn::launcher
