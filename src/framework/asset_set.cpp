/*
 * Serves front-end files out of a prebuilt table of compressed entries. A request path is decoded
 * and normalised, then tried under several keys; each try hashes the key to one index slot, checks
 * the entry and decompresses it, and an HTML hit also gets a policy widened with its script
 * hashes. The compression, script hashing and seed search at the end produce the data the lookups
 * read, so both sides must share the same hash and quoting.
 */
#include "framework/asset_set.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <regex>
#include <stdexcept>
#include <unordered_set>

#include "base/percent.h"

namespace quarn::framework {

// The seed changes only the starting value. Lookup and seed search both call this, so changing any
// constant invalidates the seed and index of tables already generated.
std::uint64_t asset_key_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 1469598103934665603ull ^ (seed * 0x9E3779B97F4A7C15ull);
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Callers keep just the low bits, so the high bits are folded down into them.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

const AssetEntry* AssetSet::find(std::string_view key) const {
  const auto& t = *table_;
  if (t.index.empty()) return nullptr;
  // The mask works as a modulo only for a power-of-two index size: with 8 slots it is 7, giving
  // slots 0 to 7.
  auto slot = asset_key_hash(key, t.seed) & (t.index.size() - 1);
  auto n = t.index[slot];
  if (n < 0) return nullptr;
  const AssetEntry& e = t.entries[static_cast<std::size_t>(n)];
  // An unknown key can land on an occupied slot, so the stored key decides.
  return e.key == key ? &e : nullptr;
}

std::optional<std::string> AssetSet::get(std::string_view key) const {
  const AssetEntry* e = find(key);
  if (!e) return std::nullopt;
  // Nothing also comes back when the stream fails to decode, so callers can't tell that from an
  // absent key.
  return brotli_decompress(e->data, e->size, e->plain_size);
}

std::vector<std::string> AssetSet::csp_hashes(std::string_view key) const {
  std::vector<std::string> out(table_->global_hashes.begin(), table_->global_hashes.end());
  for (const auto& page : table_->page_hashes)
    if (page.key == key) out.insert(out.end(), page.hashes.begin(), page.hashes.end());
  return out;
}

std::string mime_for_key(std::string_view key) {
  auto dot = key.rfind('.');
  // The match is case-sensitive, and a key without a dot gets an empty extension and so the
  // generic type.
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : key.substr(dot + 1);
  if (ext == "html") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "webp") return "image/webp";
  if (ext == "ico") return "image/x-icon";
  if (ext == "json") return "application/json";
  return "application/octet-stream";
}

std::string csp_with_hashes(std::string_view csp_template, const std::vector<std::string>& hashes) {
  std::string policy(csp_template);
  const std::string directive = "script-src 'self'";
  // Only the first occurrence is extended: "script-src 'self'; x" with hash h becomes "script-src
  // 'self' h; x". A template without this exact text is returned unchanged.
  auto pos = policy.find(directive);
  if (pos == std::string::npos) return policy;
  std::string extra;
  for (const auto& h : hashes) extra += " " + h;
  policy.insert(pos + directive.size(), extra);
  return policy;
}

std::optional<ServedAsset> serve_asset(const AssetSet& set, std::string_view request_path,
                                       std::string_view csp_template) {
  std::string path = percent_decode(request_path);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  // Runs after decoding and the leading slash, so "/docs/" becomes "/docs", while the size test
  // keeps "/" from becoming empty.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") path = "/index.html";

  const std::string candidates[] = {path, path + ".html", path + "/index.html", "/index.html"};
  // The last candidate makes an unknown path answer with the index page; nothing is returned only
  // if that fails too. Type and policy follow the key that matched, not the path requested.
  for (const auto& key : candidates) {
    auto body = set.get(key);
    if (!body) continue;
    ServedAsset out{key, mime_for_key(key), std::move(*body), std::nullopt};
    if (out.mime == "text/html") out.csp = csp_with_hashes(csp_template, set.csp_hashes(key));
    return out;
  }
  return std::nullopt;
}

std::string brotli_compress(std::string_view plain) {
  // Zero means the bound doesn't fit the size type. The variable goes in as capacity and comes out
  // as the bytes written, hence the resize below.
  std::size_t out_size = BrotliEncoderMaxCompressedSize(plain.size());
  if (out_size == 0) out_size = plain.size() + 1024;
  std::string out(out_size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &out_size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(out_size);
  return out;
}

std::optional<std::string> brotli_decompress(const std::uint8_t* data, std::size_t size,
                                             std::size_t plain_size) {
  std::string out(plain_size, '\0');
  std::size_t decoded = plain_size;
  auto r = BrotliDecoderDecompress(size, data, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  // The recorded plain size must be exact: a longer result doesn't fit the buffer and a shorter
  // one fails the comparison.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != plain_size) return std::nullopt;
  return out;
}

std::string script_hash(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  // The extra byte holds the terminator the encoder writes: 32 digest bytes need 4 * 11 = 44
  // characters plus 1, and the resize cuts it off.
  std::string b64(4 * ((len + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, static_cast<int>(len));
  b64.resize(static_cast<std::size_t>(n));
  return "'sha256-" + b64 + "'";
}

std::vector<std::string> inline_script_hashes(std::string_view html) {
  std::vector<std::string> out;
  // The lazy body stops at the first closing tag, and [\s\S] lets it span lines. The body is
  // hashed byte for byte, whitespace included.
  static const std::regex script_re(R"(<script\b([^>]*)>([\s\S]*?)</script>)", std::regex::icase);
  std::string text(html);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), script_re); it != std::sregex_iterator();
       ++it) {
    std::string attrs = (*it)[1].str();
    std::string body = (*it)[2].str();
    if (std::regex_search(attrs, std::regex(R"(\bsrc\s*=)", std::regex::icase))) continue;
    out.push_back(script_hash(body));
  }
  return out;
}

// The loop ends only on success, so keys must be distinct and no more numerous than the slots.
std::uint64_t find_perfect_seed(const std::vector<std::string>& keys, std::size_t slots) {
  for (std::uint64_t seed = 0;; ++seed) {
    std::unordered_set<std::uint64_t> used;
    bool ok = true;
    for (const auto& k : keys) {
      if (!used.insert(asset_key_hash(k, seed) & (slots - 1)).second) {
        ok = false;
        break;
      }
    }
    if (ok) return seed;
  }
}

}  // namespace quarn::framework
