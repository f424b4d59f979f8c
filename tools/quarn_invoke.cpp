// quarn-invoke: runs one command through the real dispatcher without a window and prints
// every emitted event and the answer as JSON lines.
//
//   quarn-invoke [--data-dir DIR] [--ca-file PEM] [--connect-to HOST:443:127.0.0.1:PORT]...
//                [--until EVENT] COMMAND [ARGS-JSON]
//
// Event lines: {"event":NAME,"payload":VALUE}; the answer line is the value itself, or
// {"error":TEXT} for an error answer. Exit status 0 on a value, 1 on an error, 2 on misuse.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>

#include "app/dispatcher.h"
#include "app/managed_states.h"
#include "framework/app_handle.h"
#include "framework/task_runner.h"
#include "json/json.h"
#include "platform/data_dir.h"

using namespace quarn;

namespace {

// Keeps lines whole when events and the answer are printed from different threads.
std::mutex g_out_mutex;

void print_line(const nlohmann::ordered_json& line) {
  std::lock_guard lock(g_out_mutex);
  // std::endl flushes, so a program reading through a pipe gets each line as it is printed.
  std::cout << json::to_json(line) << std::endl;
}

// Takes the place of a windowed application: what a command emits or asks to open becomes an
// output line. Emitted event names are also kept, under mutex_, for wait_for_event(). main() fills
// in the public override fields before it dispatches the command.
class CliAppHandle final : public framework::AppHandle {
 public:
  std::optional<std::filesystem::path> data_dir_override;
  framework::NetworkOverrides overrides;

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    // Printed before it is recorded, so once wait_for_event() returns, the awaited event's line is
    // already out.
    print_line({{"event", std::string(event)}, {"payload", payload}});
    std::lock_guard lock(mutex_);
    seen_.push_back(std::string(event));
    cv_.notify_all();
  }
  std::filesystem::path data_dir() const override {
    return data_dir_override ? *data_dir_override : platform::resolve_data_dir();
  }
  const framework::NetworkOverrides* network_overrides() const override {
    // Null, not an empty set, tells the caller that nothing is overridden.
    return overrides.empty() ? nullptr : &overrides;
  }
  Result<void> open_url(const std::string& url) override {
    // Nothing is really opened; the request is printed and reported as a success.
    print_line({{"opened", url}});
    return {};
  }
  Result<void> open_path(const std::filesystem::path& path) override {
    print_line({{"opened", path.string()}});
    return {};
  }

  void wait_for_event(const std::string& name) {
    std::unique_lock lock(mutex_);
    // seen_ holds the whole history, so an event emitted before the wait began also ends it. The
    // wait has no time limit.
    cv_.wait(lock, [&] { return std::find(seen_.begin(), seen_.end(), name) != seen_.end(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> seen_;
};

int usage() {
  std::cerr
      << "usage: quarn-invoke [--data-dir DIR] [--ca-file PEM] [--connect-to HOST:443:127.0.0.1:PORT]... "
         "[--until EVENT] COMMAND [ARGS-JSON]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  CliAppHandle app;
  std::optional<std::string> until;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the option's value by advancing the loop's own index, so the value is not parsed again
    // as an argument. Gives nullopt when the option came last.
    auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (a == "--data-dir") {
      auto v = next();
      if (!v) return usage();
      // Made absolute here, so a relative path is fixed against the directory the tool was started
      // in.
      app.data_dir_override = std::filesystem::absolute(*v);
    } else if (a == "--ca-file") {
      auto v = next();
      if (!v) return usage();
      std::ifstream in(*v);
      if (!in) {
        std::cerr << "quarn-invoke: cannot read " << *v << "\n";
        return 2;
      }
      std::stringstream ss;
      ss << in.rdbuf();
      app.overrides.extra_ca_pem = ss.str();
    } else if (a == "--connect-to") {
      auto v = next();
      if (!v) return usage();
      app.overrides.connect_to.push_back(*v);
    } else if (a == "--until") {
      auto v = next();
      if (!v) return usage();
      until = *v;
    } else if (a.rfind("--", 0) == 0) {
      return usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > 2) return usage();

  nlohmann::json args = nlohmann::json::object();
  if (positional.size() == 2) {
    // The false turns exceptions off: bad text yields a discarded value, tested next. Valid JSON
    // of any kind passes, not just an object.
    args = nlohmann::json::parse(positional[1], nullptr, false);
    if (args.is_discarded()) {
      std::cerr << "quarn-invoke: the arguments are not valid JSON\n";
      return 2;
    }
  }

  framework::StateRegistry states;
  app::register_managed_states(states);
  framework::TaskRunner runner;
  app::Dispatcher dispatcher(runner);
  app::register_all_commands(dispatcher);

  // These hand the answer from the callback to main(), whichever thread the callback runs on.
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<std::pair<bool, nlohmann::ordered_json>> answer;
  // The invocation holds plain pointers to app and states, so both must outlive the command's
  // work.
  framework::Invocation inv{positional[0], std::move(args), &app, &states, "main"};
  bool handled = dispatcher.dispatch(std::move(inv), [&](bool ok, nlohmann::ordered_json value) {
    std::lock_guard lock(mutex);
    answer.emplace(ok, std::move(value));
    cv.notify_all();
  });
  // With no handler to supply an answer, one is set here; otherwise the wait below would never
  // end.
  if (!handled) answer.emplace(false, app::not_found_text(positional[0]));

  {
    std::unique_lock lock(mutex);
    // The predicate lets this pass at once if the answer arrived before the wait started.
    cv.wait(lock, [&] { return answer.has_value(); });
  }
  if (answer->first)
    print_line(answer->second);
  else
    print_line({{"error", answer->second}});

  // Only a successful answer is followed by the wait, since a failed command may never emit the
  // event.
  if (until && answer->first) app.wait_for_event(*until);
  std::cout.flush();
  // _exit() runs no destructors and flushes no streams, so buffered output has to be written out
  // before it.
  std::fflush(nullptr);
  // Tasks a command left running (a game monitor, say) end with the process.
  _exit(answer->first ? 0 : 1);
}
