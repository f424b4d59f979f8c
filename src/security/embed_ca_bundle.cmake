# Writes the PEM bundle INPUT as a C++ byte array into OUTPUT (run with cmake -P at build time).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include \"security/ca_bundle.h\"

namespace quarn::security {
namespace {
const unsigned char kBundle[] = {
${bytes}0x00};
}  // namespace

std::string_view embedded_ca_bundle() { return {reinterpret_cast<const char*>(kBundle), ${size}}; }

}  // namespace quarn::security
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
