/*
 * Exposes the server ping as a bindable command: the handler takes the "address" argument, pings
 * under the default deadline and returns the status as JSON, passing errors on.
 */
#include "servers/commands.h"

#include "servers/status_ping.h"

namespace quarn::servers {

namespace {

using framework::Invocation;
using Json = nlohmann::ordered_json;

Result<Json> cmd_ping_minecraft_server(const Invocation& inv) {
  QUARN_TRY(const std::string address, inv.arg<std::string>("address"));
  QUARN_TRY(const ServerStatus status, ping_minecraft_server(address));
  return json::to_value(status);
}

}  // namespace

void register_commands(framework::CommandBinder& binder) {
  binder.bind("ping_minecraft_server", &cmd_ping_minecraft_server);
}

}  // namespace quarn::servers
