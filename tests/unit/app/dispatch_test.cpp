/*
 * Drives the command dispatcher from outside: a command name and JSON arguments go in, and an ok
 * flag with a JSON value comes back through a callback. The fixture owns what an invocation points
 * to, and its call() turns the callback into an answer that can be waited for. Tests bind handlers
 * of their own over single commands before dispatching them, to try slow, argument-reading and
 * throwing ones. Two tests without the fixture check the table of names and the clamping of the
 * memory size.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "app/managed_states.h"
#include "app/sync_commands.h"
#include "support/event_recorder.h"

#include "auth/auth_state.h"
#include "content/content_state.h"
#include "install/install_state.h"
#include "instances/instance_state.h"
#include "launch/launcher_state.h"

namespace dispatch_test {

using namespace quarn;
using nlohmann::json;

namespace {

// What the callback was handed: the command's result when ok is true, otherwise the error, which
// is a JSON string in these tests.
struct Answer {
  bool ok;
  json value;
};

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : dispatcher(runner) { app::register_managed_states(states); }

  // Dispatches and waits for the answer; nullopt when the name was refused.
  std::optional<Answer> call(const std::string& name, json args = json::object()) {
    // The callback holds this promise by reference, so the function may not return before a
    // dispatched command has answered; get() below sees to that, and would block for good on a
    // command that gave no answer.
    std::promise<Answer> promise;
    auto future = promise.get_future();
    framework::Invocation inv{name, std::move(args), &app, &states, "main"};
    bool handled = dispatcher.dispatch(std::move(inv), [&](bool ok, json v) {
      promise.set_value({ok, std::move(v)});
    });
    // Returns without touching the future, since waiting on it for a refused name could last
    // forever.
    if (!handled) return std::nullopt;
    return future.get();
  }

  // The order counts: members are destroyed from the last up, so the dispatcher goes before the
  // runner it was given, and the states and the recorder that invocations point to outlive both.
  test::EventRecorder app;
  framework::StateRegistry states;
  framework::TaskRunner runner;
  app::Dispatcher dispatcher;
};

TEST(CommandTable, HoldsFiftySevenDistinctNames) {
  // A set drops repeats, so two equal names among 57 entries would show here as 56.
  std::set<std::string_view> names(app::kCommandNames.begin(), app::kCommandNames.end());
  EXPECT_EQ(names.size(), 57u);
  EXPECT_FALSE(app::match_command("inspect_modrinth_modpack"));
  EXPECT_TRUE(app::match_command("inspect_modrinth_project"));
}

TEST_F(DispatchTest, MatchesOnlyTheExactName) {
  struct Case {
    std::string name;
    bool known;
  } cases[] = {
      {"list_instances", true},
      {"List_instances", false},
      {"list_instances ", false},
      {"list_instance", false},
      {"", false},
      {"nope", false},
  };
  // Unknown names are also sent through dispatch(), which must refuse them; the known one is just
  // matched, so its handler does not run here.
  for (const auto& c : cases) {
    EXPECT_EQ(app::match_command(c.name).has_value(), c.known) << "'" << c.name << "'";
    if (!c.known) {
      EXPECT_FALSE(call(c.name).has_value()) << c.name;
      EXPECT_EQ(app::not_found_text(c.name), "Command " + c.name + " not found");
    }
  }
  // A refused name must not leave a task behind in the runner.
  EXPECT_EQ(runner.running(), 0u);
}

TEST_F(DispatchTest, SynchronousCommandsAnswerBeforeReturning) {
  bool answered = false;
  // An argument the command does not know is passed along to show that it does not turn into an
  // error.
  framework::Invocation inv{"get_app_version", json{{"unexpected", 1}}, &app, &states, "main"};
  EXPECT_TRUE(dispatcher.dispatch(std::move(inv), [&](bool ok, json v) {
    answered = true;
    EXPECT_TRUE(ok);
    EXPECT_EQ(v, json("0.2.0"));
  }));
  // Read straight after dispatch() returns, without waiting: the answer must have been given on
  // the way.
  EXPECT_TRUE(answered);

  auto mem = call("get_system_memory_gb", json{{"x", true}});
  ASSERT_TRUE(mem);
  EXPECT_TRUE(mem->value.is_number_unsigned());
  // The figure depends on the machine, so the range alone is checked, with the bounds that
  // ClampsWholeGibibytes pins below.
  EXPECT_GE(mem->value.get<unsigned>(), 2u);
  EXPECT_LE(mem->value.get<unsigned>(), 128u);
}

TEST_F(DispatchTest, SlowCommandDoesNotDelayTheVersion) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  dispatcher.bind("install_minecraft_instance", [&](const framework::Invocation&) -> Result<json> {
    std::unique_lock lock(m);
    // The predicate makes the order harmless: if release is already true when the handler gets
    // here, it does not wait for a notification that has passed.
    cv.wait(lock, [&] { return release; });
    return json("instalado");
  });
  std::promise<Answer> slow;
  framework::Invocation inv{"install_minecraft_instance", json::object(), &app, &states, "main"};
  ASSERT_TRUE(dispatcher.dispatch(std::move(inv), [&](bool ok, json v) { slow.set_value({ok, v}); }));

  auto version = call("get_app_version");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->value, "0.2.0");
  // A wait of zero only polls: timeout means the install is still unanswered although the version
  // has come.
  EXPECT_EQ(slow.get_future().wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // The handler and the callback use this test's locals by reference, so both must be done before
  // the locals go out of scope.
  runner.wait_idle();
}

TEST_F(DispatchTest, ArgumentErrorsUseTheFrameworkTexts) {
  dispatcher.bind("ping_minecraft_server", [](const framework::Invocation& inv) -> Result<json> {
    QUARN_TRY(auto address, inv.arg<std::string>("address"));
    return json(address);
  });
  dispatcher.bind("delete_instance", [](const framework::Invocation& inv) -> Result<json> {
    QUARN_TRY(auto id, inv.arg<std::string>("id"));
    // Absent and null both end as false through value_or, while a value of the wrong type, such as
    // "yes", is still an error.
    QUARN_TRY(auto del, inv.opt_arg<bool>("deleteFiles"));
    return json{{"id", id}, {"deleteFiles", del.value_or(false)}};
  });

  struct Case {
    std::string name;
    json args;
    bool ok;
    json expected;
  } cases[] = {
      {"ping_minecraft_server", json::object(), false,
       "invalid args `address` for command `ping_minecraft_server`: command ping_minecraft_server missing "
       "required key "
       "address"},
      {"ping_minecraft_server", json{{"address", 5}}, false,
       "invalid args `address` for command `ping_minecraft_server`: invalid type: integer `5`, expected a "
       "string"},
      {"ping_minecraft_server", json{{"address", nullptr}}, false,
       "invalid args `address` for command `ping_minecraft_server`: invalid type: null, expected a string"},
      {"ping_minecraft_server", json{{"address", "mc.example.org"}, {"extra", 1}}, true, "mc.example.org"},
      {"delete_instance", json{{"id", "a"}, {"deleteFiles", nullptr}}, true,
       json{{"id", "a"}, {"deleteFiles", false}}},
      {"delete_instance", json{{"id", "a"}}, true, json{{"id", "a"}, {"deleteFiles", false}}},
      {"delete_instance", json{{"id", "a"}, {"deleteFiles", "yes"}}, false,
       "invalid args `deleteFiles` for command `delete_instance`: invalid type: string \"yes\", expected a "
       "boolean"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.name, c.args);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->ok, c.ok) << c.args.dump();
    EXPECT_EQ(answer->value, c.expected) << c.args.dump();
  }
}

TEST_F(DispatchTest, UnbuiltCommandsAnswerAClearError) {
  // The name is in the table, so dispatch() accepts it and an error comes back, unlike a refused
  // name, which gives nullopt.
  auto answer = call("apply_skin");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_NE(answer->value.get<std::string>().find("apply_skin"), std::string::npos);
}

TEST_F(DispatchTest, ThrownFaultsAnswerAnErrorInsteadOfEndingTheProcess) {
  dispatcher.bind("list_screenshots", [](const framework::Invocation&) -> Result<json> {
    throw std::filesystem::filesystem_error("cannot open",
                                            std::make_error_code(std::errc::no_space_on_device));
  });
  dispatcher.bind("get_screenshot_full", [](const framework::Invocation&) -> Result<json> {
    throw std::out_of_range("vector::_M_range_check");
  });
  // An int is no std::exception, so there is no what() or error code to draw on and the expected
  // text holds just the command's name.
  dispatcher.bind("delete_screenshot", [](const framework::Invocation&) -> Result<json> { throw 42; });
  dispatcher.bind("import_local_mrpack",
                  [](const framework::Invocation&) -> Result<json> { throw std::bad_alloc(); });
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      // The system's and the libraries' own (English) words never reach the user.
      {"list_screenshots", "Error interno en el comando list_screenshots: no queda espacio en el disco"},
      {"get_screenshot_full", "Error interno en el comando get_screenshot_full: fallo interno inesperado"},
      {"delete_screenshot", "Error interno en el comando delete_screenshot."},
      {"import_local_mrpack", "Memoria insuficiente para completar el comando import_local_mrpack."},
  };
  for (const auto& c : cases) {
    auto answer = call(c.name);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_FALSE(answer->ok) << c.name;
    EXPECT_EQ(answer->value, c.expected);
  }
  runner.wait_idle();
  // Tasks that ended by throwing must be counted as finished too.
  EXPECT_EQ(runner.running(), 0u);
}

TEST_F(DispatchTest, StatesStartEmptyAndFree) {
  auto& auth = states.get<auth::AuthState>();
  EXPECT_FALSE(auth.device_login_cancel->load());
  // A successful try_lock() shows that nobody holds the lock but also takes it, so it is given
  // back at once.
  EXPECT_TRUE(auth.accounts_lock.try_lock());
  auth.accounts_lock.unlock();
  EXPECT_TRUE(states.get<instances::InstanceState>().instances_lock.try_lock());
  states.get<instances::InstanceState>().instances_lock.unlock();
  EXPECT_TRUE(states.get<launch::LauncherState>().running_games->games.empty());
  EXPECT_TRUE(states.get<content::ContentState>().installing_instances.empty());
  EXPECT_TRUE(states.get<install::InstallState>().installer);  // the real one
  // These are the five fetched above; registering another state means changing this number.
  EXPECT_EQ(states.size(), 5u);
}

TEST(SystemMemory, ClampsWholeGibibytes) {
  // Totals are cut down to whole gibibytes and then kept within 2 to 128: 1.5 GiB gives 1, raised
  // to 2, and 15.9 GiB gives 15. An unknown total counts as the minimum.
  constexpr std::uint64_t GiB = 1ull << 30;
  struct Case {
    std::optional<std::uint64_t> total;
    std::uint32_t expected;
  } cases[] = {
      {std::nullopt, 2},
      {0, 2},
      {GiB * 3 / 2, 2},
      {2 * GiB, 2},
      {16 * GiB - GiB / 10, 15},
      {16 * GiB, 16},
      {128 * GiB - GiB / 100, 127},
      {128 * GiB, 128},
      {256 * GiB, 128},
      {~0ull, 128},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::memory_gb_from_total(c.total), c.expected) << (c.total ? *c.total : 0);
}

}  // namespace

}  // namespace dispatch_test
