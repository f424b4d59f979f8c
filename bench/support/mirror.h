#pragma once
// Files written to disk and served from the loopback HTTPS server under their real host names
// and paths, with random contents that compress as jars and sounds do (hardly at all), and game
// versions published there as Mojang's hosts publish them.
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/https_fixture_server.h"

namespace quarn::bench {

// Serves `file` at https://host/path, read from disk at each request.
void serve_file(test::HttpsFixtureServer& server, const std::string& host, const std::string& path,
                const std::filesystem::path& file);

// Fills `size` bytes at `data` with words drawn from `rng`.
void fill_random(char* data, std::size_t size, std::mt19937_64& rng);

struct MirrorFile {
  std::string host;
  std::string path;
  std::filesystem::path file;  // on disk in the mirror
  std::string installed;       // where an installation keeps it, below minecraft_core ("": nowhere)
  std::uint64_t size = 0;
};

class Mirror {
 public:
  // The files go below `root`; `seed` fixes the random contents and sizes.
  Mirror(test::HttpsFixtureServer& server, std::filesystem::path root, std::uint64_t seed)
      : server_(server), root_(std::move(root)), rng_(seed) {}

  // Writes `bytes` into the mirror and serves them at https://host/path; answers their SHA-1.
  std::string put(const std::string& host, const std::string& path, const std::string& bytes,
                  const std::string& installed = {});
  // Every file put so far, in order.
  const std::vector<MirrorFile>& files() const { return files_; }

  std::string random_bytes(std::uint64_t size);
  // A size between `lo` and `hi`, both included.
  std::uint64_t between(std::uint64_t lo, std::uint64_t hi);

  // The client jar of version `id` at its content address; answers its download entry.
  nlohmann::json put_client(const std::string& id, const std::string& bytes);
  // The rest of version `id`: the asset index `assets`, the profile with the client's entry and
  // `libraries`, and the manifest naming it the latest release, released at `release_time`.
  void publish_version(const std::string& id, const nlohmann::json& client, const nlohmann::json& libraries,
                       const std::string& assets, const std::string& release_time);

 private:
  test::HttpsFixtureServer& server_;
  std::filesystem::path root_;
  std::mt19937_64 rng_;
  std::vector<MirrorFile> files_;
};

}  // namespace quarn::bench
