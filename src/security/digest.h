#pragma once
// SHA digests as lower-case hexadecimal, of bytes and of files, an incremental SHA-1 for streamed
// bodies, and Base64.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::security {

std::string sha1_hex(std::string_view data);
std::string sha256_hex(std::string_view data);
std::string sha512_hex(std::string_view data);

// Incremental digest (SHA-1, SHA-256 or SHA-512) fed chunk by chunk.
class Hasher {
 public:
  enum class Algorithm { Sha1, Sha256, Sha512 };
  explicit Hasher(Algorithm algorithm);
  ~Hasher();
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;
  void update(std::string_view chunk);
  std::string hex_digest();  // ends the digest

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// SHA-1 of a file as 40 lower-case hex digits, streamed in pieces.
Result<std::string> compute_file_sha1(const std::filesystem::path& path);
// The same with another digest; only regular files have one.
Result<std::string> compute_file_digest(const std::filesystem::path& path, Hasher::Algorithm algorithm);

std::string base64_encode(std::string_view data);  // standard alphabet, padded
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace quarn::security
