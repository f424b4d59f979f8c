// What reading a modpack archive costs when the archive is made to hurt: each archive below is
// read by the real readers (.mrpack and CurseForge) in a child process of its own, and its peak
// RSS is printed beside the archive's size and the size of the entry that does the harm. Then the
// time of reading an index whose dependencies object holds many keys.
//
//   build/bench/archives/bench_archives [--rounds R] [--keys K] [--work DIR]
//
// The child is this program again: bench_archives --probe mrpack|cf FILE reads FILE and prints
// its own peak RSS in KiB and the reader's answer.
#include <zlib.h>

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
#include "curseforge/modpack_archive.h"
#include "modrinth/mrpack_archive.h"
#include "support/zip_builder.h"

namespace fs = std::filesystem;
using namespace quarn;

namespace {

constexpr const char* kUsage = "bench_archives [--rounds R] [--keys K] [--work DIR]";

struct Options {
  int rounds = 3;
  int keys = 160'000;
  bench::WorkDir work;
};

// Raw deflate at the best ratio.
std::string deflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

test::ZipItem deflated(const std::string& name, const std::string& data) {
  return test::ZipItem::packed(name, 8, deflate(data), data);
}

// `count` copies of `item` separated by commas.
std::string repeated(const std::string& item, std::size_t count) {
  std::string out;
  out.reserve((item.size() + 1) * count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    out += item;
  }
  return out;
}

struct Case {
  std::string name;
  std::string reader;  // "mrpack" or "cf"
  std::string archive;
  std::uint64_t harmful_entry = 0;  // the declared size of the entry that does the harm
};

std::vector<Case> cases() {
  std::vector<Case> out;
  const auto index = [](const std::string& downloads) {
    return R"({"formatVersion":1,"game":"minecraft","files":[{"path":"a","hashes":{},"downloads":[)" +
           downloads + R"(]}],"dependencies":{"minecraft":"1.20.1"}})";
  };
  for (const std::size_t mib : {8, 88}) {
    const std::string text = index(repeated(R"("")", mib * 1024 * 1024 / 3));
    out.push_back({"mrpack, index of empty texts (" + std::to_string(mib) + " MiB)", "mrpack",
                   test::build_zip({deflated("modrinth.index.json", text)}), text.size()});
  }
  {
    // The most values an index may hold, as the smallest file entries there are.
    const std::string text = R"({"formatVersion":1,"game":"minecraft","files":[)" +
                             repeated(R"({"path":"","hashes":{},"downloads":[]})", 124'000) +
                             R"(],"dependencies":{"minecraft":"1.20.1"}})";
    out.push_back({"mrpack, index of 124,000 empty file entries", "mrpack",
                   test::build_zip({deflated("modrinth.index.json", text)}), text.size()});
  }
  {
    std::string files;
    for (int i = 0; i < 10'000; ++i) {
      if (i) files += ',';
      files +=
          R"({"path":"mods/mod-)" + std::to_string(i) + R"(.jar","hashes":{"sha1":")" + std::string(40, 'a') +
          R"(","sha512":")" + std::string(128, 'b') +
          R"("},"env":{"client":"required","server":"required"},"downloads":["https://cdn.modrinth.com/data/AAAAAAAA/versions/BBBBBBBB/mod-)" +
          std::to_string(i) + R"(.jar"],"fileSize":123456})";
    }
    const std::string text = R"({"formatVersion":1,"game":"minecraft","name":"Grande","files":[)" + files +
                             R"(],"dependencies":{"minecraft":"1.20.1","fabric-loader":"0.16.0"}})";
    out.push_back({"mrpack, sound index of 10,000 files", "mrpack",
                   test::build_zip({deflated("modrinth.index.json", text)}), text.size()});
  }
  {
    const std::string text = R"({"minecraft":{"version":"1.20.1","modLoaders":[)" +
                             repeated(R"({"id":""})", 15 * 1024 * 1024 / 10) + "]}}";
    out.push_back({"cf, manifest of empty loaders (15 MiB)", "cf",
                   test::build_zip({deflated("manifest.json", text)}), text.size()});
  }
  {
    // An override that claims 200 MiB and holds a few bytes.
    const std::string manifest = R"({"minecraft":{"version":"1.20.1"}})";
    test::ZipItem liar = test::ZipItem::stored("overrides/config/a.txt", "pocos bytes");
    liar.size = 200ull * 1024 * 1024;
    out.push_back({"cf, override declaring 200 MiB", "cf",
                   test::build_zip({test::ZipItem::stored("manifest.json", manifest), liar}), liar.size});
  }
  return out;
}

int probe(const std::string& reader, const fs::path& file) {
  const std::string bytes = bench::read_file(file);
  std::string answer;
  try {
    if (reader == "mrpack") {
      auto read = modrinth::read_mrpack_archive(bytes);
      answer = read ? "leído" : read.error();
    } else {
      auto read = curseforge::read_cf_modpack_archive(bytes);
      answer = read ? "leído" : read.error();
    }
  } catch (const std::exception& e) {
    answer = std::string("excepción: ") + e.what();
  }
  // The peak of this process's own memory: the child of a spawn starts out counted with its
  // parent's, so the figure the parent gets from wait4 would not be the reading's.
  std::ifstream status("/proc/self/status");
  std::string line;
  long peak_kib = 0;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) peak_kib = std::stol(line.substr(6));
  std::cout << peak_kib << "\n" << answer << "\n";
  return 0;
}

void time_many_keys(const Options& o) {
  std::string dependencies = R"({"minecraft":"1.20.1")";
  for (int i = 0; i < o.keys; ++i) dependencies += ",\"k" + std::to_string(i) + "\":\"1\"";
  dependencies += "}";
  const std::string text =
      R"({"formatVersion":1,"game":"minecraft","files":[],"dependencies":)" + dependencies + "}";
  std::vector<double> times;
  for (int r = 0; r < o.rounds; ++r) {
    const auto start = bench::Clock::now();
    auto index = modrinth::parse_mrpack_index(text);
    times.push_back(bench::milliseconds_since(start));
    if (!index) {
      std::cerr << "the index did not read: " << index.error() << "\n";
      std::exit(1);
    }
  }
  const auto s = bench::spread(times);
  std::cout << "index with " << o.keys << " dependency keys (" << std::fixed << std::setprecision(1)
            << bench::mib(text.size()) << " MiB): median " << s.median << " ms (min " << s.min << ", max "
            << s.max << ")\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--probe") == 0) return probe(argv[2], argv[3]);
  Options o;
  bench::parse_command_line(kUsage, argc, argv, o.rounds, o.keys, o.work);

  const std::string self = fs::canonical("/proc/self/exe").string();
  std::cout << std::fixed << std::setprecision(1);
  const std::vector<Case> all = cases();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Case& c = all[i];
    const fs::path file = o.work / "archives" / (std::to_string(i) + ".zip");
    bench::write_file(file, c.archive);
    const fs::path log = o.work / "archives" / "probe.log";
    long peak = 0;
    std::string answer;
    for (int r = 0; r < o.rounds; ++r) {
      bench::run({self, "--probe", c.reader, file.string()}, log);
      std::istringstream printed(bench::read_file(log));
      std::string kib;
      std::getline(printed, kib);
      std::getline(printed, answer);
      peak = std::max(peak, std::stol(kib));
    }
    std::cout << c.name << ": archive " << bench::mib(c.archive.size()) * 1024 << " KiB, entry "
              << bench::mib(c.harmful_entry) << " MiB, peak RSS " << static_cast<double>(peak) / 1024.0
              << " MiB -> " << answer << "\n";
  }
  time_many_keys(o);
  return 0;
}
