#pragma once
// The text of a ZIP entry's name. Archivers have written names three ways: UTF-8 (flagged as such
// or not), the format's original PC code page 437, and a code-page name with the UTF-8 form beside
// it in an extra field. Whatever the archiver did, the name handed on is UTF-8, so that it can be
// written into records and answers like any other text.
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::archive {

// The UTF-8 name of an entry stored as `stored` with the directory record's `extra` field block:
// the extra field's Unicode path where one of version 1 matches `stored` by CRC-32 and is UTF-8;
// else `stored` itself where it is UTF-8 (whether or not it is flagged so); else `stored` read
// as code page 437, whose bytes below 0x80 are ASCII.
std::string entry_name_text(std::string_view stored, std::string_view extra);

// `bytes` read as code page 437.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace quarn::archive
