#pragma once
// The commands as the page calls them: through the real dispatcher, with JSON arguments, a data
// directory of their own and the Modrinth hosts sent to the loopback mirror.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "integration/modrinth/modrinth_mirror.h"
#include "support/command_harness.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace quarn::test {

class ContentCommands : public ::testing::Test {
 protected:
  ContentCommands() { app.set_network_overrides(server.network_overrides()); }

  // Answers keep their members in the order the command wrote them.
  struct Answer {
    bool ok;
    nlohmann::ordered_json value;
  };

  Answer call(const std::string& command, nlohmann::json args) {
    CommandAnswer answer = commands.call(app, command, std::move(args));
    return {answer.ok, std::move(answer.value)};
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
  CommandHarness commands;
  framework::StateRegistry& states = commands.states;
};

}  // namespace quarn::test
