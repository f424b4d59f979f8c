#include "app/run_app.h"

#include <malloc.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app/data_folder_check.h"
#include "app/dispatcher.h"
#include "app/display_check.h"
#include "app/managed_states.h"
#include "framework/app_context.h"
#include "framework/asset_set.h"
#include "framework/qt/shell.h"
#include "framework/qt/x_connection_end.h"
#include "framework/task_runner.h"
#include "platform/data_dir.h"

namespace quarn::app {

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

struct ContextJob {
  const framework::AssetSet* assets;
  std::optional<framework::AppContext> context;
  std::string failure;
};

void* build_context_thread(void* arg) {
  pthread_setname_np(pthread_self(), "app-context");
  auto* job = static_cast<ContextJob*>(arg);
  // A fault must not cross the thread (that would abort); the main thread reports it.
  try {
    job->context = framework::build_app_context(*job->assets);
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

// Builds the app context on its own thread with an 8 MiB stack and waits for it.
framework::AppContext build_context_on_own_thread(const framework::AssetSet& assets) {
  ContextJob job{&assets, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(err) << std::endl;
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::cerr << "failed to build the app context"
              << (job.failure.empty() ? std::string() : ": " + job.failure) << std::endl;
    std::exit(101);
  }
  return std::move(*job.context);
}

// glibc raises its mmap threshold each time a large block is freed, up to 32 MiB, after which
// the web engine's large short-lived buffers (frames, textures, decoded pictures) come from
// the heap and stay in the process after they are freed: over 100 MiB once every view has
// been visited. Fixed thresholds keep such blocks mapped on their own and give them back
// when freed.
void keep_large_blocks_returnable() {
  constexpr int kThresholdBytes = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, kThresholdBytes);
  mallopt(M_TRIM_THRESHOLD, kThresholdBytes);
}

// Qt finds its own data location, where the web engine first puts its profile, from XDG_DATA_HOME
// too, but takes a relative value as it is and without HOME falls back to "/"; the launcher reads
// only an absolute one and asks the system for the home folder. Where the two would differ, Qt is
// handed the folder the launcher uses, before any thread is started.
void hand_qt_the_data_home(const std::filesystem::path& data_dir) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  const bool agree = (xdg && *xdg == '/') || ((!xdg || !*xdg) && home && *home);
  if (!agree) ::setenv("XDG_DATA_HOME", data_dir.parent_path().c_str(), 1);
}

}  // namespace

void run_app(int argc, char** argv, TestSeams seams) {
  keep_large_blocks_returnable();
  // Without a display Qt would end with advice about reinstalling; say what is missing instead.
  const EnvLookup env = [](const char* name) { return std::getenv(name); };
  if (auto message = missing_display_message(argc, argv, env)) {
    std::cerr << *message << std::endl;
    std::exit(1);
  }
  // The X server's connection made by the check is kept until Qt has its own: a lone server left
  // without a client in between would start afresh and drop Qt's.
  DisplayVerdict display = check_display_server(argc, argv, env);
  if (display.refusal) {
    std::cerr << *display.refusal << std::endl;
    std::exit(1);
  }
  // A data folder whose path is not UTF-8 would reach the web engine and Java as another folder:
  // refused before anything is written there or beside it.
  const std::filesystem::path data_dir = platform::resolve_data_dir();
  // One that cannot be written would lose the page's settings at every restart, without a word.
  auto unfit = unusable_data_folder_message(data_dir);
  if (!unfit) unfit = unwritable_data_folder_message(data_dir);
  if (unfit) {
    std::cerr << *unfit << std::endl;
    std::exit(1);
  }
  hand_qt_the_data_home(data_dir);
  // Process-wide objects: they live until the process ends and are never torn down.
  static int qt_argc = argc;
  // Qt giving up while it starts (no display, no web engine) is a failed build as well;
  // that path must not run exit handlers inside a half-made Qt, hence _Exit.
  framework::qt::Shell* shell = nullptr;
  {
    // Qt's X platform may crash on an X server that ends while it starts: that is the server's end.
    const framework::qt::XStartGuard guard(display.x_server.fd());
    shell = new framework::qt::Shell(qt_argc, argv, [](const std::string& why) {
      std::cerr << "Error al iniciar Quarn Launcher: " << why << std::endl;
      std::_Exit(1);
    });
  }
  display.x_server.close();
  shell->add_plugin(framework::qt::Plugin::Dialog);
  shell->add_plugin(framework::qt::Plugin::Opener);
  shell->set_network_overrides(std::move(seams.network));
  shell->set_window_command_pause(seams.window_command_pause);
  register_managed_states(shell->states());

  auto* runner = new framework::TaskRunner();
  auto* dispatcher = new Dispatcher(*runner);
  register_all_commands(*dispatcher);
  shell->set_dispatcher(
      [dispatcher](framework::Invocation inv, std::function<void(bool, nlohmann::ordered_json)> reply) {
        return dispatcher->dispatch(std::move(inv), std::move(reply));
      });

  static const framework::AssetSet assets(embedded_asset_table());
  framework::AppContext context = build_context_on_own_thread(assets);

  if (auto built = shell->build(std::move(context)); !built) {
    std::cerr << "Error al iniciar Quarn Launcher: " << built.error() << std::endl;
    std::exit(1);
  }
  shell->run();
}

}  // namespace quarn::app
