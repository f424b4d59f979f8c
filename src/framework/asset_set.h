#pragma once
// The front end's build output, embedded in the executable: every file brotli-compressed,
// found through a static perfect-hash index, with the script hashes of the security policy.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::framework {

struct AssetEntry {
  std::string_view key;      // path as requested, with a leading "/"
  const std::uint8_t* data;  // brotli stream
  std::size_t size;          // compressed size
  std::size_t plain_size;    // decompressed size
};

struct PageHashes {
  std::string_view key;
  std::vector<std::string_view> hashes;
};

// Plain data, generated at build time (or built in memory by tests).
struct AssetTable {
  std::vector<AssetEntry> entries;
  std::vector<std::int32_t> index;  // slot -> entry number, -1 for an empty slot
  std::uint64_t seed = 0;
  std::vector<std::string_view> global_hashes;
  std::vector<PageHashes> page_hashes;
};

std::uint64_t asset_key_hash(std::string_view key, std::uint64_t seed);

class AssetSet {
 public:
  explicit AssetSet(const AssetTable& table) : table_(&table) {}

  const AssetEntry* find(std::string_view key) const;
  // The decompressed bytes of an entry, or nothing when the key is absent.
  std::optional<std::string> get(std::string_view key) const;
  // Global script hashes followed by the page's own.
  std::vector<std::string> csp_hashes(std::string_view key) const;
  const AssetTable& table() const { return *table_; }

 private:
  const AssetTable* table_;
};

// One response of the app's scheme.
struct ServedAsset {
  std::string key;
  std::string mime;
  std::string body;
  std::optional<std::string> csp;  // set on HTML responses
};

// Resolves a request path with the fallbacks of the single-page app (the path itself,
// path + ".html", path + "/index.html", then "/index.html") and builds the response.
std::optional<ServedAsset> serve_asset(const AssetSet& set, std::string_view request_path,
                                       std::string_view csp_template);

// The policy with the script hashes added to "script-src".
std::string csp_with_hashes(std::string_view csp_template, const std::vector<std::string>& hashes);

std::string mime_for_key(std::string_view key);

// Build-time helpers (also used by tests).
std::string brotli_compress(std::string_view plain);
std::optional<std::string> brotli_decompress(const std::uint8_t* data, std::size_t size,
                                             std::size_t plain_size);
std::string script_hash(std::string_view script_bytes);  // "'sha256-…'"
std::vector<std::string> inline_script_hashes(std::string_view html);
// Finds a seed for which every key lands in its own slot of `slots` (a power of two).
std::uint64_t find_perfect_seed(const std::vector<std::string>& keys, std::size_t slots);

}  // namespace quarn::framework

// The table compiled into the launcher from ui/dist.
const quarn::framework::AssetTable& embedded_asset_table();
