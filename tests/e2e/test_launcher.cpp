// quarn-test-launcher: the real launcher (window, shell, every command) whose back end reaches the
// loopback fixture servers: the options of quarn-invoke, taken out before the rest of the command
// line goes to Qt, the stall bound's window for a spec that holds a download on purpose, and a
// pause of the main thread before each window command for a spec that plays a busy machine. Built
// for the end-to-end tests only, never installed.
//
//   quarn-test-launcher [--ca-file PEM] [--connect-to HOST:443:127.0.0.1:PORT]...
//                       [--stall-seconds N] [--window-command-pause-ms N] [Qt options]
#include <pthread.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_app.h"

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
  quarn::app::TestSeams seams;
  quarn::framework::NetworkOverrides& overrides = seams.network;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--stall-seconds" && i + 1 < argc) {
      overrides.stall_seconds = std::stoull(argv[++i]);
      continue;
    }
    if (arg == "--window-command-pause-ms" && i + 1 < argc) {
      seams.window_command_pause = std::chrono::milliseconds(std::stoull(argv[++i]));
      continue;
    }
    if ((arg == "--ca-file" || arg == "--connect-to") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--connect-to") {
        overrides.connect_to.push_back(value);
        continue;
      }
      std::ifstream in(value);
      if (!in) {
        std::cerr << "quarn-test-launcher: cannot read " << value << "\n";
        return 2;
      }
      std::stringstream pem;
      pem << in.rdbuf();
      overrides.extra_ca_pem = pem.str();
      continue;
    }
    rest.push_back(argv[i]);
  }
  rest.push_back(nullptr);
  quarn::app::run_app(static_cast<int>(rest.size() - 1), rest.data(), std::move(seams));
}
