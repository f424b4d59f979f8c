#pragma once
// Routes every program command by name: the two synchronous commands are answered in
// place, every other command runs as a task of its own and answers when it is done.
#include <array>
#include <functional>

#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "framework/command.h"
#include "framework/task_runner.h"

namespace quarn::app {

class Dispatcher final : public framework::CommandBinder {
 public:
  // Called exactly once per handled invocation, from the dispatching thread (synchronous
  // commands) or from the task's thread; the shell moves it to its main thread.
  using Reply = std::function<void(bool ok, nlohmann::ordered_json value)>;

  explicit Dispatcher(framework::TaskRunner& runner);

  void bind(std::string_view name, framework::CommandFn fn) override;

  // False when the name is not one of the program's commands; no reply is sent then and
  // the caller answers with `not_found_text`.
  bool dispatch(framework::Invocation invocation, Reply reply);

 private:
  framework::TaskRunner& runner_;
  std::array<framework::CommandFn, kCommandCount> handlers_;
};

std::string not_found_text(std::string_view name);

// Binds every module's commands.
void register_all_commands(framework::CommandBinder& binder);

}  // namespace quarn::app
