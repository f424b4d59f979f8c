/*
 * Hands one binder to each command group in turn so that it binds its own commands; run_app passes
 * its Dispatcher here before giving the shell the function that dispatches to it. A new group
 * needs its own call here.
 */
#include "app/dispatcher.h"
#include "auth/commands.h"
#include "curseforge/commands.h"
#include "install/commands.h"
#include "instances/commands.h"
#include "java/commands.h"
#include "launch/commands.h"
#include "modrinth/commands.h"
#include "screenshots/commands.h"
#include "servers/commands.h"
#include "skins/commands.h"

namespace quarn::app {

void register_all_commands(framework::CommandBinder& binder) {
  instances::register_commands(binder);
  install::register_commands(binder);
  java::register_commands(binder);
  auth::register_commands(binder);
  skins::register_commands(binder);
  launch::register_commands(binder);
  modrinth::register_commands(binder);
  curseforge::register_commands(binder);
  screenshots::register_commands(binder);
  servers::register_commands(binder);
}

}  // namespace quarn::app
