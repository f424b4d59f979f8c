/*
 * Hashes bytes and files with OpenSSL's EVP interface and converts to and from Base64. The
 * one-shot functions and the file digest all run through Hasher, which is initialised when
 * constructed, fed by any number of updates and ended once by hex_digest. The Base64 pair wraps
 * OpenSSL's block functions and corrects the lengths they report.
 */
#include "security/digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/file_error.h"
#include "base/hex.h"
#include "platform/regular_file.h"

namespace quarn::security {

namespace {

const EVP_MD* md_for(Hasher::Algorithm a) {
  switch (a) {
    case Hasher::Algorithm::Sha1:
      return EVP_sha1();
    case Hasher::Algorithm::Sha256:
      return EVP_sha256();
    case Hasher::Algorithm::Sha512:
      return EVP_sha512();
  }
  return EVP_sha1();
}

std::string one_shot(std::string_view data, Hasher::Algorithm a) {
  Hasher h(a);
  h.update(data);
  return h.hex_digest();
}

}  // namespace

struct Hasher::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Hasher::Hasher(Algorithm algorithm) : state_(std::make_unique<State>()) {
  EVP_DigestInit_ex(state_->ctx, md_for(algorithm), nullptr);
}
// Defaulted here, not in the header, because deleting through unique_ptr needs State to be a
// complete type.
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::update(std::string_view chunk) {
  EVP_DigestUpdate(state_->ctx, chunk.data(), chunk.size());
}

// Finalises the context, so neither another update nor a second call may follow. OpenSSL sets n to
// the digest's real length: 20 bytes for SHA-1, hence 40 digits.
std::string Hasher::hex_digest() {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(state_->ctx, d, &n);
  return to_hex(std::string_view(reinterpret_cast<const char*>(d), n));
}

std::string sha1_hex(std::string_view data) {
  return one_shot(data, Hasher::Algorithm::Sha1);
}
std::string sha256_hex(std::string_view data) {
  return one_shot(data, Hasher::Algorithm::Sha256);
}
std::string sha512_hex(std::string_view data) {
  return one_shot(data, Hasher::Algorithm::Sha512);
}

std::string base64_encode(std::string_view data) {
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // appends: 4 bytes need 4 * 2 + 1 = 9, and the resize to n = 8 drops the NUL.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // EVP_DecodeBlock skips blanks around its input, so other characters are refused beforehand.
  for (char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '/' || c == '='))
      return std::nullopt;
  std::string out(text.size() / 4 * 3 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The decoder counts padding as zero bytes: "TQ==" yields n = 3, and removing pad = 2 leaves the
  // single byte "M".
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

Result<std::string> compute_file_sha1(const std::filesystem::path& path) {
  return compute_file_digest(path, Hasher::Algorithm::Sha1);
}

Result<std::string> compute_file_digest(const std::filesystem::path& path, Hasher::Algorithm algorithm) {
  // Only regular files have a digest worth comparing; a FIFO at the path cannot stall the caller.
  std::error_code ec;
  const platform::UniqueFd file = platform::open_regular_file(path, ec);
  if (!file) {
    if (ec == std::errc::is_a_directory || ec == std::errc::invalid_argument)
      return fail("no es un archivo normal");
    return fail(file_error_text(ec));
  }
  Hasher hasher(algorithm);
  std::string buffer(256 * 1024, '\0');
  while (true) {
    const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    if (n < 0) {
      // A signal interrupted the read before any data came; nothing was lost, so it is repeated.
      if (errno == EINTR) continue;
      return fail(file_error_text(errno));
    }
    if (n == 0) break;
    hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  return hasher.hex_digest();
}

}  // namespace quarn::security
