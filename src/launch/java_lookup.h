#pragma once
#include "framework/app_handle.h"
#include "launch/java_choice.h"

namespace quarn::launch {

// The Java module's probe and scan of this machine.
JavaLookup system_java_lookup(const framework::AppHandle& app);

}  // namespace quarn::launch
