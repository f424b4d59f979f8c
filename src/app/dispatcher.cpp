/*
 * Takes a command by name and has it answered either on the calling thread or from a task given to
 * the runner. Nothing here locks the handler table, so bind must not run alongside dispatch. The
 * runner is kept by reference and must outlive the Dispatcher.
 */
#include "app/dispatcher.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "app/sync_commands.h"
#include "base/file_error.h"

namespace quarn::app {

namespace {

Result<nlohmann::ordered_json> not_yet_available(const framework::Invocation& inv) {
  return fail("El comando " + inv.command + " aún no está disponible en esta versión de Quarn Launcher.");
}

}  // namespace

std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

Dispatcher::Dispatcher(framework::TaskRunner& runner) : runner_(runner) {
  // Every slot holds a callable from the start, so a command that no module bound answers with an
  // error text instead of calling an empty function.
  handlers_.fill(not_yet_available);
}

void Dispatcher::bind(std::string_view name, framework::CommandFn fn) {
  auto index = match_command(name);
  if (!index || is_synchronous_command(name))
    std::abort();  // a module binding an unknown name is a build fault
  handlers_[*index] = std::move(fn);
}

bool Dispatcher::dispatch(framework::Invocation invocation, Reply reply) {
  auto index = match_command(invocation.command);
  if (!index) return false;

  if (invocation.command == "get_app_version") {
    reply(true, get_app_version());
    return true;
  }
  if (invocation.command == "get_system_memory_gb") {
    reply(true, get_system_memory_gb());
    return true;
  }

  // The handler is copied and the invocation moved into the task, which therefore touches nothing
  // of the Dispatcher while it runs.
  runner_.spawn(
      [handler = handlers_[*index], inv = std::move(invocation), reply = std::move(reply)]() mutable {
        // A fault thrown by a command must not end the process from a worker thread; the
        // caller still gets its one answer.
        Result<nlohmann::ordered_json> outcome = fail("");
        try {
          outcome = handler(inv);
        } catch (const std::bad_alloc&) {
          // std::bad_alloc derives from std::exception, so its catch has to come first.
          outcome = fail("Memoria insuficiente para completar el comando " + inv.command + ".");
        } catch (const std::exception& e) {
          outcome = fail("Error interno en el comando " + inv.command + ": " + thrown_error_text(e));
        } catch (...) {
          outcome = fail("Error interno en el comando " + inv.command + ".");
        }
        if (outcome)
          reply(true, std::move(outcome).value());
        else
          reply(false, outcome.error());
      });
  return true;
}

}  // namespace quarn::app
