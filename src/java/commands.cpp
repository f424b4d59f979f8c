/*
 * Exposes the Java scan and the managed installation as named commands, each returning its result
 * as JSON or passing the failure on.
 */
#include "java/commands.h"

#include "java/java.h"

namespace quarn::java {

namespace {

Result<nlohmann::ordered_json> cmd_detect_java_installations(const framework::Invocation& inv) {
  QUARN_TRY(const JavaStatus status, scan_java_installations(*inv.app));
  return json::to_value(status);
}

Result<nlohmann::ordered_json> cmd_install_managed_java(const framework::Invocation& inv) {
  // When the argument cannot be read, the command ends here and no installation starts.
  QUARN_TRY(const std::uint32_t major, inv.arg<std::uint32_t>("majorVersion"));
  QUARN_TRY(const JavaInstallation installed, install_managed_java(*inv.app, major));
  return json::to_value(installed);
}

}  // namespace

void register_commands(framework::CommandBinder& binder) {
  binder.bind("detect_java_installations", &cmd_detect_java_installations);
  binder.bind("install_managed_java", &cmd_install_managed_java);
}

}  // namespace quarn::java
