// What the unfinished-pack check (`refuse_unfinished_pack`) costs on an instance whose pack's list
// of files is large or hostile, each run in a child process of its own:
//   - the time for lists of N files in one folder, all present (2,000, 10,000 and 20,000 by
//     default); a run still going after --cap seconds is stopped and printed as "> cap s";
//   - the time for a list of N files each in a folder of its own (100,000 by default), 1 folder
//     down and 170 folders down, where the paths are as long as a list may hold;
//   - the peak RSS and time of lists that are no list of paths (arrays nested 33,000,000 and
//     5,000,000 deep, one number or one string of 64 MiB) and of a valid list of short names as
//     large as a list may be (64 MiB);
//   - the files outside the data folder removed by the sweep of leftover downloads while a thread
//     swaps `mods/` with a link to an outside folder holding files under the names of the pack's
//     leftovers, through the pack's list, the unfinished mark and an ordinary download (target: 0).
//
//   build/bench/pack_files/bench_pack_files [--sizes 2000,10000,20000] [--deep 100000] [--cap S]
//                                           [--race-files 500] [--race-rounds 3] [--work DIR]
//
// The child is this program again: bench_pack_files --probe FOLDER CAP checks the instance FOLDER
// and prints the seconds it took (or "cap"), its own peak RSS in KiB and the check's answer.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/cli.h"
#include "bench/support/figures.h"
#include "bench/support/process.h"
#include "instances/launcher_files.h"
#include "instances/unfinished_pack.h"
#include "platform/unique_fd.h"
#include "platform/uuid.h"
#include "security/body_sink.h"

namespace fs = std::filesystem;
using namespace quarn;

namespace {

constexpr const char* kUsage =
    "bench_pack_files [--sizes N,N,...] [--deep N] [--cap S] [--race-files N] [--race-rounds R] [--work DIR]";

struct Options {
  std::string sizes = "2000,10000,20000";
  int deep = 100'000;
  int cap = 120;
  int race_files = 500;
  int race_rounds = 3;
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
  const auto checked = instances::refuse_unfinished_pack(instances::InstanceFolder::open(folder));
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

// N files, each alone in a folder of its own below a chain of `chain_length` folders, all present.
void time_own_folders(const Options& o, int chain_length) {
  const fs::path folder = o.work / "deep";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::string chain;
  for (int i = 0; i < chain_length; ++i) chain += "d/";
  fs::create_directories(folder / chain);
  const platform::UniqueFd bottom(::open((folder / chain).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string list = "[";
  for (int i = 0; i < o.deep; ++i) {
    const std::string own = "f" + std::to_string(i);
    ::mkdirat(bottom.get(), own.c_str(), 0755);
    ::close(::openat(bottom.get(), (own + "/m.jar").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    list += (i ? ",\"" : "\"") + chain + own + "/m.jar\"";
  }
  write_list(folder, list + "]");
  const Probed p = run_probe(o, folder);
  std::cout << "  " << o.deep << " files " << chain_length + 1 << " folders down, each in its own folder: "
            << (p.seconds == "cap" ? "> " + std::to_string(o.cap) + " s (stopped)" : p.seconds + " s")
            << (p.seconds == "cap" || p.answer == "aceptada" ? ""
                                                             : "  (answer: " + p.answer.substr(0, 160) + ")")
            << "\n";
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

// Files named like leftovers of the listed files' downloads ("m-7.<uuid>.part"), in `folder` and,
// under the same names, in `outside`.
void plant_leftovers(const fs::path& folder, const fs::path& outside, int files) {
  fs::create_directories(folder);
  fs::create_directories(outside);
  for (int i = 0; i < files; ++i) {
    const std::string name = "m-" + std::to_string(i) + "." + platform::new_uuid_v4() + ".part";
    std::ofstream(folder / name).put('x');
    std::ofstream(outside / name).put('x');
  }
}

std::size_t files_in(const fs::path& folder) {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

// One sweep of the instance while `mods` and a link to the outside folder trade places (renameat2
// exchange) as fast as a thread can; the outside files it removed.
std::size_t raced_sweep(const Options& o, const std::string& how) {
  const fs::path folder = o.work / "race";
  const fs::path outside = o.work / "race-outside";
  fs::remove_all(folder);
  fs::remove_all(outside);
  plant_leftovers(folder / "mods", outside, o.race_files);
  std::vector<std::string> listed;
  for (int i = 0; i < o.race_files; ++i) listed.push_back("mods/m-" + std::to_string(i) + ".jar");
  if (!instances::record_pack_files(instances::InstanceFolder::open(folder), listed).ok())
    std::cerr << "the list was not written\n";
  if (how == "mark") std::ofstream(folder / instances::kUnfinishedPackMarker).put('x');
  fs::create_directory_symlink(outside, folder / "mods-link");

  std::atomic<bool> done{false};
  std::thread racer([&] {
    const std::string mods = (folder / "mods").string(), link = (folder / "mods-link").string();
    while (!done) ::renameat2(AT_FDCWD, mods.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  });
  if (how == "download") {
    for (const std::string& path : listed) security::remove_abandoned_parts(folder / path);
  } else {
    (void)instances::refuse_unfinished_pack(instances::InstanceFolder::open(folder));
  }
  done = true;
  racer.join();
  return static_cast<std::size_t>(o.race_files) - files_in(outside);
}

void race_sweeps(const Options& o) {
  std::cout << "leftover sweeps while `mods/` is swapped with a link to " << o.race_files
            << " outside files named as the pack's leftovers, " << o.race_rounds
            << " rounds (target: 0 removed)\n";
  for (const char* how : {"list", "mark", "download"}) {
    std::size_t removed = 0;
    for (int round = 0; round < o.race_rounds; ++round) removed += raced_sweep(o, how);
    std::cout << "  " << std::setw(8) << how << ": " << removed << " outside files removed\n";
  }
  fs::remove_all(o.work / "race");
  fs::remove_all(o.work / "race-outside");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--probe") == 0) return probe(argv[2], std::stoi(argv[3]));
  Options o;
  bench::parse_command_line(kUsage, argc, argv, o.sizes, o.deep, o.cap, o.race_files, o.race_rounds, o.work);
  std::cout << std::fixed << std::setprecision(3);

  std::cout << "a pack's list of files in one folder, all present\n";
  std::istringstream sizes(o.sizes);
  for (std::string size; std::getline(sizes, size, ',');) time_one_folder(o, std::stoi(size));
  if (o.deep > 0) {
    time_own_folders(o, 0);
    time_own_folders(o, 169);  // the paths as long as a list holds
  }

  std::cout << "lists that are no list of paths, and the largest valid list (target: well under 200 MiB)\n";
  measure_list(o, "33,000,000 arrays deep", nested(33'000'000));
  measure_list(o, "5,000,000 arrays deep", nested(5'000'000));
  constexpr std::size_t kToken = (64u << 20) - 16;
  measure_list(o, "one number of 64 MiB", "[" + std::string(kToken, '7') + "]");
  measure_list(o, "one string of 64 MiB", "[\"" + std::string(kToken, 'a') + "\"]");
  const std::string names = short_names();
  measure_list(o, std::to_string(std::count(names.begin(), names.end(), ',') + 1) + " short names", names);

  race_sweeps(o);
  return 0;
}
