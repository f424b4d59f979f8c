/*
 * Builds a local copy of a game version's download files and registers each with the HTTPS server.
 * Everything goes through Mirror::put, which writes the file, serves it and records it. Documents
 * refer to each other by SHA-1 and URL, so they are made from the inside out: client and asset
 * index first, then the profile, then the manifest.
 */
#include "bench/support/mirror.h"

#include <algorithm>
#include <cstring>

#include "bench/support/figures.h"
#include "security/digest.h"

namespace quarn::bench {

using nlohmann::json;

void serve_file(test::HttpsFixtureServer& server, const std::string& host, const std::string& path,
                const std::filesystem::path& file) {
  test::FixtureResponse response;
  response.file = file;
  server.add(path, response, "", host);
}

void fill_random(char* data, std::size_t size, std::mt19937_64& rng) {
  for (std::size_t at = 0; at < size; at += 8) {
    const std::uint64_t word = rng();
    // The last word may be cut short: with size 10 the second round copies 2 bytes. A whole word
    // is still drawn from the generator.
    std::memcpy(data + at, &word, std::min<std::size_t>(8, size - at));
  }
}

std::string Mirror::put(const std::string& host, const std::string& path, const std::string& bytes,
                        const std::string& installed) {
  // The leading slash has to go, since joining an absolute path would discard root_ and host.
  const std::filesystem::path file = root_ / host / path.substr(1);
  write_file(file, bytes);
  serve_file(server_, host, path, file);
  files_.push_back({host, path, file, installed, bytes.size()});
  return security::sha1_hex(bytes);
}

std::string Mirror::random_bytes(std::uint64_t size) {
  std::string data(size, '\0');
  fill_random(data.data(), data.size(), rng_);
  return data;
}

std::uint64_t Mirror::between(std::uint64_t lo, std::uint64_t hi) {
  // Draws from the same generator as random_bytes, so the order of calls decides what a given seed
  // produces.
  return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng_);
}

json Mirror::put_client(const std::string& id, const std::string& bytes) {
  const std::string sha1 = security::sha1_hex(bytes);
  const std::string path = "/v1/objects/" + sha1 + "/client.jar";
  put("piston-data.mojang.com", path, bytes, "versions/" + id + "/" + id + ".jar");
  return {{"url", "https://piston-data.mojang.com" + path}, {"sha1", sha1}};
}

void Mirror::publish_version(const std::string& id, const json& client, const json& libraries,
                             const std::string& assets, const std::string& release_time) {
  const std::string index_sha1 = security::sha1_hex(assets);
  const std::string index_path = "/v1/packages/" + index_sha1 + "/bench.json";
  put("piston-meta.mojang.com", index_path, assets, "assets/indexes/bench.json");

  const json profile = {
      {"id", id},
      {"mainClass", "net.minecraft.client.main.Main"},
      {"downloads", {{"client", client}}},
      {"assetIndex",
       {{"id", "bench"}, {"url", "https://piston-meta.mojang.com" + index_path}, {"sha1", index_sha1}}},
      {"libraries", libraries}};
  // Hashed and served from this one string, so the digest in the manifest matches the bytes sent.
  const std::string text = profile.dump();
  const std::string sha1 = security::sha1_hex(text);
  const std::string path = "/v1/packages/" + sha1 + "/" + id + ".json";
  put("piston-meta.mojang.com", path, text, "versions/" + id + "/" + id + ".json");

  const json manifest = {{"latest", {{"release", id}}},
                         {"versions",
                          {{{"id", id},
                            {"type", "release"},
                            {"url", "https://piston-meta.mojang.com" + path},
                            {"releaseTime", release_time},
                            {"sha1", sha1}}}}};
  // The path is fixed, so publishing another version overwrites this file with a manifest that
  // names only the newer one. It has no installed place.
  put("piston-meta.mojang.com", "/mc/game/version_manifest_v2.json", manifest.dump());
}

}  // namespace quarn::bench
