// What the unfinished-pack check (`refuse_unfinished_pack`) costs on an instance whose pack's list
// of files is large or hostile, each run in a child process of its own:
//   - the time for lists of N files in one folder, all present (2,000, 10,000 and 20,000 by
//     default); a run still going after --cap seconds is stopped and printed as "> cap s";
//   - the peak RSS and time of lists that are no list of paths (arrays nested 33,000,000 and
//     5,000,000 deep) and of a valid list of short names as large as a list may be (64 MiB).
//
//   build/bench/pack_files/bench_pack_files [--sizes 2000,10000,20000] [--cap S] [--work DIR]
//
// The child is this program again: bench_pack_files --probe FOLDER CAP checks the instance FOLDER
// and prints the seconds it took (or "cap"), its own peak RSS in KiB and the check's answer.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/cli.h"
#include "bench/support/figures.h"
#include "bench/support/process.h"
#include "instances/launcher_files.h"
#include "instances/unfinished_pack.h"

namespace fs = std::filesystem;
using namespace quarn;

namespace {

constexpr const char* kUsage = "bench_pack_files [--sizes N,N,...] [--cap S] [--work DIR]";

struct Options {
  std::string sizes = "2000,10000,20000";
  int cap = 120;
  bench::WorkDir work;
};

// The high-water mark of this process's resident size in KiB, read with plain system calls so that
// the handler of the cap may print it too.
long own_peak_kib() {
  static char status[8192];
  const int fd = ::open("/proc/self/status", O_RDONLY);
  const ssize_t n = fd < 0 ? -1 : ::read(fd, status, sizeof status - 1);
  if (fd >= 0) ::close(fd);
  status[n > 0 ? n : 0] = '\0';
  const char* line = std::strstr(status, "VmHWM:");
  return line ? std::strtol(line + 6, nullptr, 10) : 0;
}

void on_cap(int) {
  char line[64] = "cap\n";
  std::size_t at = std::strlen(line);
  // The peak in decimal digits, written backwards then turned round.
  long kib = own_peak_kib();
  const std::size_t first = at;
  do {
    line[at++] = char('0' + kib % 10);
    kib /= 10;
  } while (kib > 0);
  std::reverse(line + first, line + at);
  const char kEnd[] = "\nstopped\n";
  std::memcpy(line + at, kEnd, sizeof kEnd);
  (void)!::write(STDOUT_FILENO, line, std::strlen(line));
  ::_exit(0);
}

int probe(const fs::path& folder, int cap) {
  ::signal(SIGALRM, on_cap);
  ::alarm(static_cast<unsigned>(cap));
  const auto start = bench::Clock::now();
  const auto checked = instances::refuse_unfinished_pack(folder);
  const double seconds = bench::seconds_since(start);
  ::alarm(0);
  std::cout << seconds << "\n" << own_peak_kib() << "\n" << (checked ? "aceptada" : checked.error()) << "\n";
  return 0;
}

struct Probed {
  std::string seconds;  // or "cap"
  long peak_kib = 0;
  std::string answer;
};

Probed run_probe(const Options& o, const fs::path& folder) {
  const fs::path log = o.work / "probe.log";
  bench::run({fs::canonical("/proc/self/exe").string(), "--probe", folder.string(), std::to_string(o.cap)},
             log);
  std::istringstream printed(bench::read_file(log));
  Probed p;
  std::string kib;
  std::getline(printed, p.seconds);
  std::getline(printed, kib);
  std::getline(printed, p.answer);
  p.peak_kib = std::stol(kib);
  return p;
}

void write_list(const fs::path& folder, const std::string& text) {
  bench::write_file(folder / instances::kPackFilesRecord, text);
}

// N files in mods/, all present, and the list naming them.
void time_one_folder(const Options& o, int files) {
  const fs::path folder = o.work / ("files-" + std::to_string(files));
  fs::remove_all(folder);
  fs::create_directories(folder / "mods");
  std::string list = "[";
  for (int i = 0; i < files; ++i) {
    const std::string name = "mods/mod-" + std::to_string(i) + ".jar";
    std::ofstream(folder / name).put('x');
    list += (i ? ",\"" : "\"") + name + "\"";
  }
  write_list(folder, list + "]");
  const Probed p = run_probe(o, folder);
  std::cout << "  " << std::setw(6) << files << " files: "
            << (p.seconds == "cap" ? "> " + std::to_string(o.cap) + " s (stopped)" : p.seconds + " s")
            << (p.seconds == "cap" || p.answer == "aceptada" ? "" : "  (answer: " + p.answer + ")") << "\n";
  fs::remove_all(folder);
}

void measure_list(const Options& o, const std::string& name, const std::string& text) {
  const fs::path folder = o.work / "hostile";
  fs::remove_all(folder);
  fs::create_directories(folder);
  write_list(folder, text);
  const Probed p = run_probe(o, folder);
  std::cout << "  " << name << " (" << bench::mib(text.size()) << " MiB): peak RSS "
            << double(p.peak_kib) / 1024.0 << " MiB, "
            << (p.seconds == "cap" ? "> " + std::to_string(o.cap) + " s (stopped; the peak so far)"
                                   : p.seconds + " s")
            << "\n";
  if (p.seconds != "cap") std::cout << "    " << p.answer.substr(0, 160) << "\n";
  fs::remove_all(folder);
}

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Distinct short names ("m0", "m1", ... in base 36; no reserved device name starts with m) until the list is
// just under the read cap.
std::string short_names() {
  constexpr std::size_t kCap = 64u << 20;
  std::string out = "[";
  out.reserve(kCap);
  for (std::uint64_t i = 0;; ++i) {
    std::string name = "m";
    for (std::uint64_t n = i;; n /= 36) {
      name += "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
      if (n < 36) break;
    }
    if (out.size() + name.size() + 4 > kCap) break;
    out += (i ? ",\"" : "\"") + name + "\"";
  }
  return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--probe") == 0) return probe(argv[2], std::stoi(argv[3]));
  Options o;
  bench::parse_command_line(kUsage, argc, argv, o.sizes, o.cap, o.work);
  std::cout << std::fixed << std::setprecision(3);

  std::cout << "a pack's list of files in one folder, all present\n";
  std::istringstream sizes(o.sizes);
  for (std::string size; std::getline(sizes, size, ',');) time_one_folder(o, std::stoi(size));

  std::cout << "lists that are no list of paths, and the largest valid list (target: well under 200 MiB)\n";
  measure_list(o, "33,000,000 arrays deep", nested(33'000'000));
  measure_list(o, "5,000,000 arrays deep", nested(5'000'000));
  const std::string names = short_names();
  measure_list(o, std::to_string(std::count(names.begin(), names.end(), ',') + 1) + " short names", names);
  return 0;
}
