#pragma once
// A streaming inflater for Deflate64, the "enhanced deflate" some ZIP tools write: deflate with a
// 64 KiB window, length code 285 carrying 16 extra bits (lengths up to 65,538) and distance codes
// 30 and 31. No system library reads it, so it is ours. The compressed bytes are all in memory;
// the output comes out in pieces of the caller's size while only a window of it is kept.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/result.h"

namespace quarn::archive {

class Deflate64Decoder {
 public:
  explicit Deflate64Decoder(std::string_view compressed);
  ~Deflate64Decoder();
  Deflate64Decoder(const Deflate64Decoder&) = delete;
  Deflate64Decoder& operator=(const Deflate64Decoder&) = delete;

  // Up to `size` bytes of output; 0 once the final block has ended. A corrupt or truncated stream
  // fails with a short description, and every later call fails the same way.
  Result<std::size_t> read(char* out, std::size_t size);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace quarn::archive
