#pragma once
// The one UTF-8 decoder: every reader of text from outside (records, responses, archive names)
// goes through it, so that all of them agree on what is well-formed.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarn {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One character read from UTF-8 text.
struct Utf8Char {
  char32_t code_point = 0;  // U+FFFD where the bytes are ill-formed
  std::size_t length = 0;   // bytes taken: the whole character, else the ill-formed part (at least 1)
  bool valid = false;
};

// Reads the character that starts at `text[pos]` (pos < text.size()). Overlong forms,
// surrogates and values above U+10FFFF are ill-formed; an ill-formed part is the longest start
// of a well-formed sequence there (at least one byte), as the standard lossy decoders count it.
Utf8Char decode_utf8(std::string_view text, std::size_t pos);

// True for well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Appends a Unicode scalar value as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// Appends the character that starts at `text[pos]` (pos < text.size()), or one U+FFFD for the
// ill-formed part there; answers the bytes taken.
std::size_t append_lossy_char(std::string& out, std::string_view text, std::size_t pos);

// The text with each ill-formed part replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace quarn
