#pragma once
// The commands as the page calls them: through the real dispatcher, with JSON arguments, a data
// directory of their own and the Modrinth hosts sent to the loopback mirror.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/task_runner.h"
#include "integration/content/modrinth_mirror.h"
#include "lib/dispatcher.h"
#include "lib/managed_states.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace quarn::test {

class ContentCommands : public ::testing::Test {
 protected:
  ContentCommands() : dispatcher(runner) {
    lib::register_managed_states(states);
    lib::register_all_commands(dispatcher);
    app.set_network_overrides(server.network_overrides());
  }

  // Answers keep their members in the order the command wrote them.
  struct Answer {
    bool ok;
    nlohmann::ordered_json value;
  };

  Answer call(const std::string& command, nlohmann::json args) {
    framework::Invocation inv;
    inv.command = command;
    inv.args = std::move(args);
    inv.app = &app;
    inv.states = &states;
    std::promise<Answer> answer;
    EXPECT_TRUE(dispatcher.dispatch(std::move(inv), [&](bool ok, nlohmann::ordered_json value) {
      answer.set_value({ok, std::move(value)});
    }));
    return answer.get_future().get();
  }

  nlohmann::ordered_json ok(const std::string& command, nlohmann::json args) {
    Answer a = call(command, std::move(args));
    EXPECT_TRUE(a.ok) << command << ": " << a.value.dump();
    return a.value;
  }

  std::string error(const std::string& command, nlohmann::json args) {
    Answer a = call(command, std::move(args));
    EXPECT_FALSE(a.ok) << command << ": " << a.value.dump();
    return a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
  }

  // An instance record on disk, made by the real create command.
  std::string create_instance(const std::string& version = "1.20.1", const std::string& loader = "Fabric") {
    nlohmann::ordered_json made =
        ok("create_instance", {{"payload", {{"name", "Prueba"}, {"version", version}, {"loader", loader}}}});
    return made.value("id", "");
  }

  HttpsFixtureServer server;
  ModrinthMirror mirror{server};
  TempDir data;
  EventRecorder app{data.path()};
  framework::StateRegistry states;
  framework::TaskRunner runner;
  lib::Dispatcher dispatcher;
};

}  // namespace quarn::test
