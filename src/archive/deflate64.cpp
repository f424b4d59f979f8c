/*
 * Inflates a stream held in memory and hands the output out in pieces. A read first gives what
 * already lies decoded between out and pos; when that is used up, produce slides the window down
 * and steps through the modes until a byte is decoded or the stream is done. Headers fill the two
 * Huffman tables or the stored length, and the block decoders leave their place in the state, so
 * one block may span many reads. Input passes through a 64-bit buffer padded with zero bytes at
 * the end, so truncation is found by counting the bits taken.
 */
#include "archive/deflate64.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quarn::archive {

namespace {

constexpr std::size_t kWindow = 65'536;
constexpr std::size_t kMaxMatch = 65'538;
// Decoding stops at 4 * kWindow = 262,144, and the tail holds the longest match that starts just
// before it: 262,143 + 65,538 = 327,681, within the 327,682 bytes. The match copies rely on this
// and don't check for room.
constexpr std::size_t kBufferSize = 4 * kWindow + kMaxMatch;
constexpr unsigned kFastBits = 10;
constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kLitLenSymbols = 288;
constexpr unsigned kDistSymbols = 32;

// Lengths of symbols 257..285; 285 is the Deflate64 one with 16 extra bits.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
// Indexed by symbol - 257: symbol 265 has index 8, base 11 and one extra bit, so it means 11 or
// 12.
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// The last code reaches 49,153 + 16,383 = 65,536, exactly kWindow, so no distance asks for more
// history than slide keeps.
constexpr std::array<std::uint32_t, 32> kDistBase = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistExtra = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: codes up to kFastBits long are found with one table look-up, longer
// ones by walking the code lengths.
struct Huffman {
  // (symbol << 8) | code length; 0 for a code longer than kFastBits or no code at all.
  std::array<std::uint32_t, 1u << kFastBits> fast{};
  std::array<std::uint16_t, kMaxCodeBits + 1> count{};
  std::array<std::uint16_t, kLitLenSymbols> symbols{};  // by code length, then symbol

  // False for an over-subscribed set of lengths. Incomplete codes are allowed (a lone distance
  // code is common); a bit pattern that names no symbol fails when it is met.
  bool build(const std::uint8_t* lengths, unsigned n) {
    count.fill(0);
    fast.fill(0);
    for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
    // Symbols of length 0 have no code; counted here, they would shift the first codes computed
    // below.
    count[0] = 0;
    // Codes still free at the current length: they double with each bit and fall by those used.
    // Below zero, codes would clash and some would no longer fit their length, which the table
    // filling relies on.
    int left = 1;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) return false;
    }
    std::array<std::uint16_t, kMaxCodeBits + 2> offset{};
    for (unsigned len = 1; len <= kMaxCodeBits; ++len)
      offset[len + 1] = static_cast<std::uint16_t>(offset[len] + count[len]);
    // First code of each length. Lengths {2, 1, 3, 3} give the first codes 0, 10 and 110, so
    // symbols 0 to 3 get 10, 0, 110 and 111, and symbols holds {1, 0, 2, 3}.
    std::array<std::uint32_t, kMaxCodeBits + 1> next_code{};
    std::uint32_t code = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      code = (code + count[len - 1]) << 1;
      next_code[len] = code;
    }
    for (unsigned sym = 0; sym < n; ++sym) {
      const unsigned len = lengths[sym];
      if (len == 0) continue;
      symbols[offset[len]++] = static_cast<std::uint16_t>(sym);
      const std::uint32_t c = next_code[len]++;
      if (len > kFastBits) continue;
      std::uint32_t reversed = 0;
      // Codes arrive with their first bit lowest in the bit buffer, so the index is the code
      // reversed. 110 becomes 011 = 3 and fills 3, 11, 19 and so on, whatever bits follow it.
      for (unsigned b = 0; b < len; ++b) reversed |= ((c >> b) & 1u) << (len - 1 - b);
      for (std::uint32_t i = reversed; i < fast.size(); i += 1u << len) fast[i] = (sym << 8) | len;
    }
    return true;
  }
};

}  // namespace

struct Deflate64Decoder::State {
  const unsigned char* begin;
  const unsigned char* in;
  const unsigned char* end;
  std::uint64_t bits = 0;
  unsigned bit_count = 0;
  std::size_t padding = 0;  // zero bytes fed past the end of the input

  std::vector<unsigned char> buffer = std::vector<unsigned char>(kBufferSize);
  std::size_t pos = 0;      // next byte to decode into
  std::size_t out = 0;      // next byte to hand out
  std::uint64_t total = 0;  // bytes decoded so far

  enum class Mode { BlockHeader, Huffman, Stored, Done };
  Mode mode = Mode::BlockHeader;
  bool final_block = false;
  std::size_t stored_left = 0;
  Huffman litlen;
  Huffman dist;
  std::optional<std::string> fault;

  // Leaves at least 56 bits in the buffer, with zeros standing in for input that has run out.
  // Callers refill once and then take several fields without checking.
  void refill() {
    if (end - in >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in, 8);
      // The whole word is merged in, but only the bytes that fit in full are counted. With
      // bit_count 10, in moves 6 bytes and bit_count becomes 58; the bits above that are merged
      // again later with the same values. The first input byte must land lowest, which takes a
      // little-endian machine.
      bits |= word << bit_count;
      in += (63 - bit_count) >> 3;
      bit_count |= 56;
      return;
    }
    while (bit_count <= 56) {
      std::uint64_t byte = 0;
      if (in < end) {
        byte = *in++;
      } else {
        ++padding;
      }
      bits |= byte << bit_count;
      bit_count += 8;
    }
  }
  // The caller must have refilled for n bits; there is no check here. An n of 0 gives 0, which
  // symbols without extra bits use.
  std::uint32_t take(unsigned n) {
    const auto v = static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << n) - 1));
    bits >>= n;
    bit_count -= n;
    return v;
  }
  static Error truncated() { return fail("datos comprimidos truncados"); }
  // A fault met in the zero bits fed past the end is the end of the input, not bad data.
  Error invalid(const char* what) const { return overran() ? truncated() : fail(what); }
  // Whether more bits were taken than the input holds.
  bool overran() const {
    if (padding == 0) return false;
    // Bits loaded less bits left are the bits taken. For a 3-byte input with 5 bytes of padding,
    // 64 - 40 = 24 is just the whole input, while 64 - 39 = 25 is too many.
    const std::size_t consumed_bytes = static_cast<std::size_t>(in - begin) + padding;
    return consumed_bytes * 8 - bit_count > static_cast<std::size_t>(end - begin) * 8;
  }

  // Needs at least 15 bits in the buffer.
  std::optional<unsigned> decode(const Huffman& h) {
    // An entry is never 0 for a real code, not even for symbol 0, as its low byte holds the
    // length.
    const std::uint32_t e = h.fast[bits & ((1u << kFastBits) - 1)];
    if (e != 0) {
      take(e & 0xff);
      return e >> 8;
    }
    int code = 0;
    int first = 0;
    int index = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      code |= static_cast<int>((bits >> (len - 1)) & 1u);
      const int n = h.count[len];
      // first is the lowest code of this length and index the place of its symbol in symbols. A
      // code among the n from first on is found; otherwise both move on to the next length.
      if (code - n < first) {
        take(len);
        return h.symbols[static_cast<std::size_t>(index + (code - first))];
      }
      index += n;
      first = (first + n) << 1;
      code <<= 1;
    }
    return std::nullopt;
  }

  Result<void> block_header() {
    refill();
    final_block = take(1) == 1;
    const std::uint32_t type = take(2);
    if (type == 0) {
      // Stored data starts on a byte boundary. Bytes are loaded whole, so the rest of the current
      // byte is bit_count % 8 bits.
      take(bit_count % 8);
      refill();
      const std::uint32_t len = take(16);
      const std::uint32_t nlen = take(16);
      // Comes before the length check, as padding zeros in both fields would otherwise be reported
      // as inconsistent lengths.
      if (overran()) return truncated();
      if ((len ^ 0xffffu) != nlen) return fail("bloque almacenado con longitud inconsistente");
      stored_left = len;
      mode = Mode::Stored;
    } else if (type == 1) {
      std::array<std::uint8_t, kLitLenSymbols + kDistSymbols> lengths{};
      std::fill(lengths.begin(), lengths.begin() + 144, 8);
      std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
      std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
      std::fill(lengths.begin() + 280, lengths.begin() + 288, 8);
      std::fill(lengths.begin() + 288, lengths.end(), 5);
      // Both fixed codes use up their code space exactly, so build can't fail and its result is
      // not looked at.
      litlen.build(lengths.data(), kLitLenSymbols);
      dist.build(lengths.data() + kLitLenSymbols, kDistSymbols);
      mode = Mode::Huffman;
    } else if (type == 2) {
      QUARN_CHECK(dynamic_tables());
      mode = Mode::Huffman;
    } else {
      return invalid("tipo de bloque inválido");
    }
    if (overran()) return truncated();
    return {};
  }

  Result<void> dynamic_tables() {
    refill();
    const unsigned nlit = take(5) + 257;
    const unsigned ndist = take(5) + 1;
    const unsigned ncode = take(4) + 4;
    if (nlit > 286 + 2) return invalid("tabla de códigos inválida");
    std::array<std::uint8_t, 19> code_lengths{};
    for (unsigned i = 0; i < ncode; ++i) {
      // The counts and up to 19 lengths take 14 + 57 = 71 bits, more than one refill gives.
      refill();
      code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(take(3));
    }
    Huffman lengths_code;
    if (!lengths_code.build(code_lengths.data(), 19)) return invalid("tabla de códigos inválida");
    // One run of lengths serves both tables, since a repeat may cross from the literal lengths
    // into the distance lengths.
    std::array<std::uint8_t, kLitLenSymbols + kDistSymbols> lengths{};
    unsigned i = 0;
    while (i < nlit + ndist) {
      refill();
      const auto sym = decode(lengths_code);
      if (!sym) return invalid("código de longitud inválido");
      unsigned repeat = 0;
      std::uint8_t value = 0;
      if (*sym < 16) {
        lengths[i++] = static_cast<std::uint8_t>(*sym);
        continue;
      }
      if (*sym == 16) {
        if (i == 0) return invalid("repetición sin longitud previa");
        value = lengths[i - 1];
        repeat = 3 + take(2);
      } else if (*sym == 17) {
        repeat = 3 + take(3);
      } else {
        repeat = 11 + take(7);
      }
      // Checked before the fill. nlit is at most 288 and ndist at most 32, so a run that passes
      // also fits the array.
      if (i + repeat > nlit + ndist) return invalid("demasiadas longitudes de código");
      std::fill_n(lengths.begin() + i, repeat, value);
      i += repeat;
    }
    // nlit is at least 257, so this entry belongs to the literal table. Without a code for 256 the
    // block could never end.
    if (lengths[256] == 0) return invalid("falta el código de fin de bloque");
    std::array<std::uint8_t, kLitLenSymbols> lit{};
    // Symbols past the lengths sent stay 0 and so have no code.
    std::copy_n(lengths.begin(), nlit, lit.begin());
    std::array<std::uint8_t, kDistSymbols> dst{};
    std::copy_n(lengths.begin() + nlit, ndist, dst.begin());
    if (!litlen.build(lit.data(), kLitLenSymbols) || !dist.build(dst.data(), kDistSymbols))
      return invalid("tabla de códigos inválida");
    return {};
  }

  // Decodes until the buffer is full or the block ends.
  Result<void> huffman_block() {
    const std::size_t limit = kBufferSize - kMaxMatch;
    unsigned char* const buf = buffer.data();
    std::size_t p = pos;
    while (p < limit) {
      refill();
      const auto sym = decode(litlen);
      if (!sym) return invalid("código inválido");
      if (*sym < 256) {
        buf[p++] = static_cast<unsigned char>(*sym);
        if (padding != 0 && overran()) return truncated();
        continue;
      }
      if (*sym == 256) {
        if (padding != 0 && overran()) return truncated();
        mode = final_block ? Mode::Done : Mode::BlockHeader;
        break;
      }
      if (*sym > 285) return invalid("código de longitud inválido");
      const unsigned li = *sym - 257;
      const std::size_t length = kLengthBase[li] + take(kLengthExtra[li]);
      // One refill would not cover a whole match: 15 + 16 bits for the length and 15 + 14 for the
      // distance make 60, and only 56 are certain.
      refill();
      const auto dsym = decode(dist);
      if (!dsym) return invalid("código de distancia inválido");
      const std::size_t distance = kDistBase[*dsym] + take(kDistExtra[*dsym]);
      if (padding != 0 && overran()) return truncated();
      // total still stands at the start of this call, so the bytes since then are added. This
      // keeps src inside the buffer when the stream is younger than the window.
      if (distance > total + (p - pos)) return invalid("distancia fuera de la ventana");
      unsigned char* dst = buf + p;
      const unsigned char* src = dst - distance;
      if (distance >= length) {
        std::memcpy(dst, src, length);
      } else if (distance >= 8) {
        std::size_t done = 0;
        // Source and target overlap, so the copy goes in chunks no longer than the distance:
        // distance 10 and length 25 copy 10, 10 and 5 bytes, each chunk reading bytes already
        // written.
        while (done < length) {
          const std::size_t n = std::min(distance, length - done);
          std::memcpy(dst + done, src + done, n);
          done += n;
        }
      } else {
        // Must go forward byte by byte, as it reads its own output: distance 3 and length 8 turn
        // abc into abcabcab.
        for (std::size_t k = 0; k < length; ++k) dst[k] = src[k];
      }
      p += length;
    }
    // The position is committed only here, so bytes decoded before a fault in this call are not
    // handed out.
    total += p - pos;
    pos = p;
    return {};
  }

  Result<void> stored_block() {
    const std::size_t limit = kBufferSize - kMaxMatch;
    // Bytes already in the bit buffer come before those at in, so they are drained first. The
    // header left the buffer byte-aligned, so it ends at exactly 0 bits.
    while (stored_left > 0 && pos < limit && bit_count >= 8) {
      buffer[pos++] = static_cast<unsigned char>(take(8));
      --stored_left;
      ++total;
    }
    // The bit buffer may hold zero bytes fed past the end: those are no data of the block.
    if (padding != 0 && overran()) return truncated();
    if (stored_left > 0 && pos < limit) {
      // The bit buffer is empty: copy straight from the input.
      bits = 0;
      // bits is cleared too, as it may still hold read-ahead above bit_count, which would mix with
      // other bytes at the next refill once in has moved.
      bit_count = 0;
      const std::size_t available = static_cast<std::size_t>(end - in);
      const std::size_t n = std::min({stored_left, limit - pos, available});
      std::memcpy(buffer.data() + pos, in, n);
      in += n;
      pos += n;
      total += n;
      stored_left -= n;
      if (stored_left > 0 && n == available) return truncated();
    }
    // A block of length 0 comes straight here and yields no output; produce then goes on to the
    // next block.
    if (stored_left == 0) mode = final_block ? Mode::Done : Mode::BlockHeader;
    return {};
  }

  // Keeps the last window and room for at least one more full buffer's worth.
  void slide() {
    // After this pos is at most 196,608, which leaves 65,536 bytes or more before the decoding
    // limit, so a block decoder can always advance.
    if (pos <= kBufferSize - kMaxMatch - kWindow) return;
    const std::size_t keep_from = pos - kWindow;
    std::memmove(buffer.data(), buffer.data() + keep_from, kWindow);
    pos = kWindow;
    // Moving out as well is right only because read calls produce when out has caught up with pos.
    out = kWindow;
  }

  Result<void> produce() {
    slide();
    const std::size_t start = pos;
    // Headers and empty blocks yield nothing, so the loop goes on past them; otherwise read would
    // return 0 before the end.
    while (pos == start && mode != Mode::Done) {
      switch (mode) {
        case Mode::BlockHeader:
          QUARN_CHECK(block_header());
          break;
        case Mode::Huffman:
          QUARN_CHECK(huffman_block());
          break;
        case Mode::Stored:
          QUARN_CHECK(stored_block());
          break;
        case Mode::Done:
          break;
      }
    }
    return {};
  }
};

Deflate64Decoder::Deflate64Decoder(std::string_view compressed) : s_(std::make_unique<State>()) {
  // Only pointers are kept, so the compressed bytes must outlive the decoder.
  s_->begin = reinterpret_cast<const unsigned char*>(compressed.data());
  s_->in = s_->begin;
  s_->end = s_->begin + compressed.size();
}

Deflate64Decoder::~Deflate64Decoder() = default;

Result<std::size_t> Deflate64Decoder::read(char* out, std::size_t size) {
  State& s = *s_;
  if (s.fault) return fail(*s.fault);
  if (size == 0) return std::size_t{0};
  if (s.out == s.pos) {
    if (auto made = s.produce(); !made) {
      // Kept because a fault leaves the state halfway through a step, from which decoding can't go
      // on.
      s.fault = made.error();
      return fail(*s.fault);
    }
  }
  const std::size_t n = std::min(size, s.pos - s.out);
  std::memcpy(out, s.buffer.data() + s.out, n);
  s.out += n;
  return n;
}

}  // namespace quarn::archive
