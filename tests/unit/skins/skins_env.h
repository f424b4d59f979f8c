#pragma once
// The skin commands on a data directory of the test's own, called by name through the bindings
// the module registers, so that the argument keys are checked too.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "auth/accounts.h"
#include "framework/command.h"
#include "framework/state_registry.h"
#include "json/json.h"
#include "platform/atomic_file.h"
#include "skins/commands.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace quarn::test {

class SkinsEnv : public ::testing::Test {
 protected:
  using Json = nlohmann::json;

  // The data directory is `data_name` in a folder of the test's own.
  explicit SkinsEnv(const std::string& data_name = "data") : app(dir.path() / data_name) {
    struct Binder : framework::CommandBinder {
      std::map<std::string, framework::CommandFn>* out;
      void bind(std::string_view name, framework::CommandFn fn) override { (*out)[std::string(name)] = fn; }
    } binder;
    binder.out = &commands;
    skins::register_commands(binder);
  }

  Result<Json> call(const std::string& name, Json args = Json::object()) {
    framework::Invocation inv{name, std::move(args), &app, &states, "main"};
    auto found = commands.find(name);
    if (found == commands.end()) {
      ADD_FAILURE() << "not bound: " << name;
      return fail("?");
    }
    auto answer = found->second(inv);
    if (!answer) return answer.take_error();
    // Answers travel as text; their member order is part of the answer.
    return Json::parse(json::to_json(*answer));
  }

  std::filesystem::path skins() const { return app.data_dir() / "skins"; }

  // A picture file outside the data directory.
  std::filesystem::path source_file(const std::string& name, const std::string& bytes) {
    const auto path = dir.path() / "sources" / name;
    std::filesystem::create_directories(path.parent_path());
    write(path, bytes);
    return path;
  }

  static void write(const std::filesystem::path& path, const std::string& bytes) {
    ASSERT_FALSE(platform::write_file_atomic(path, bytes, path.filename().string() + ".tmp-test"));
  }
  static std::string read(const std::filesystem::path& path) {
    return platform::read_file(path).value_or("<none>");
  }

  // The names in the skins folder, sorted.
  std::vector<std::string> skin_files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(skins())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  Json import(const std::string& png, const std::string& name = "", const std::string& model = "classic",
              const std::string& file_name = "skin.png") {
    auto r = call("import_local_skin",
                  {{"sourcePath", source_file(file_name, png).string()}, {"name", name}, {"model", model}});
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : Json();
  }

  // Accounts written straight to accounts.json.
  void accounts(const std::vector<auth::Account>& list) {
    auth::AccountsStore store;
    store.accounts = list;
    auto saved = auth::save_accounts(app, store);
    ASSERT_TRUE(saved.ok()) << saved.error();
  }

  TempDir dir;
  EventRecorder app;
  framework::StateRegistry states;
  std::map<std::string, framework::CommandFn> commands;
};

}  // namespace quarn::test
