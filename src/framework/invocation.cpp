/*
 * Looks up a command's arguments and converts JSON values to C++ types strictly, with no coercion
 * from strings or booleans. Integer converters share one range-checked template, and a failure
 * yields a cause text that the argument readers wrap with the key and command name. A wrong kind
 * reads "invalid type", an integer out of range "invalid value".
 */
#include "framework/invocation.h"

#include <cmath>
#include <limits>

namespace quarn::framework {

namespace {

std::string describe_value(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string:
      // Dumping adds the quotes and JSON escapes, so the text shows as it would in the source
      // JSON.
      return "string " + v.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

template <class Int>
Result<Int> convert_integer(const nlohmann::json& v, std::string_view expected) {
  // Must come before the signed test, which is also true for unsigned values: reading one above
  // the signed 64-bit maximum as signed would change it. For i32, 3000000000 exceeds 2147483647
  // and is refused here.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
      return fail("invalid value: integer `" + std::to_string(u) + "`, expected " + std::string(expected));
    return static_cast<Int>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<Int>) {
      // Negatives are refused before the cast below, which would turn -1 into
      // 18446744073709551615.
      if (i < 0)
        return fail("invalid value: integer `" + std::to_string(i) + "`, expected " + std::string(expected));
      if (static_cast<std::uint64_t>(i) > std::numeric_limits<Int>::max())
        return fail("invalid value: integer `" + std::to_string(i) + "`, expected " + std::string(expected));
    } else {
      if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max())
        return fail("invalid value: integer `" + std::to_string(i) + "`, expected " + std::string(expected));
    }
    return static_cast<Int>(i);
  }
  // Floats end here even when whole: 5.0 is an invalid type for an integer.
  return fail(describe_mismatch(v, expected));
}

}  // namespace

std::string describe_mismatch(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

// Required and optional arguments both report through this, so their errors share one format.
Error Invocation::invalid_args(std::string_view key, std::string_view cause) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command + "`: " + std::string(cause));
}

const nlohmann::json* Invocation::find(std::string_view key) const {
  // Arguments that aren't an object count as having no keys: a required one is then reported
  // missing and an optional one is absent.
  if (!args.is_object()) return nullptr;
  auto it = args.find(std::string(key));
  return it == args.end() ? nullptr : &*it;
}

Result<std::string> convert_string(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  return fail(describe_mismatch(v, "a string"));
}

Result<bool> convert_bool(const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return fail(describe_mismatch(v, "a boolean"));
}

Result<std::int64_t> convert_i64(const nlohmann::json& v) {
  // The expected name goes word for word into the error text, so it must match the target type.
  return convert_integer<std::int64_t>(v, "i64");
}
Result<std::uint64_t> convert_u64(const nlohmann::json& v) {
  return convert_integer<std::uint64_t>(v, "u64");
}
Result<std::int32_t> convert_i32(const nlohmann::json& v) {
  return convert_integer<std::int32_t>(v, "i32");
}
Result<std::uint32_t> convert_u32(const nlohmann::json& v) {
  return convert_integer<std::uint32_t>(v, "u32");
}

Result<double> convert_f64(const nlohmann::json& v) {
  // Accepts integers as well; those beyond 2^53 may lose precision.
  if (v.is_number()) return v.get<double>();
  return fail(describe_mismatch(v, "f64"));
}

}  // namespace quarn::framework
