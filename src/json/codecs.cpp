/*
 * Turns the values a Source yields into strings, booleans, numbers, generic JSON trees and enum
 * indexes, and words the errors for values that do not fit. Each reader peeks at the kind first,
 * hands a wrong kind to mismatch, and only then makes the read call for that kind. Errors travel
 * back as results, and the codecs assign their output only once the value has been read whole, so
 * a failed read leaves the caller's variable as it was. Range checks sit in the two integer
 * readers, which the integer codec template calls with the limits of its type.
 */
#include "json/json.h"

namespace quarn::json {

namespace {

// Going through Writer shows the text as a JSON string, so quotes and control characters inside it
// appear escaped in the message.
std::string quote_text(std::string_view s) {
  Writer w;
  w.string(s);
  return w.take();
}

// Uses the writer's number form, so an integral float keeps its fraction in messages: 4096.0 is
// shown as "4096.0" and cannot be taken for an integer.
std::string float_text(double f) {
  Writer w;
  w.number(f);
  return w.take();
}

}  // namespace

// If peeking or reading fails here, that error is returned instead, so malformed text is reported
// as such and not as a wrong type.
Error mismatch(Source& src, std::string_view expected) {
  auto kind = src.peek();
  if (!kind) return kind.take_error();
  std::string found;
  switch (*kind) {
    case Kind::Null: {
      auto r = src.read_null();
      if (!r) return r.take_error();
      found = "null";
      break;
    }
    case Kind::Bool: {
      auto b = src.read_bool();
      if (!b) return b.take_error();
      found = std::string("boolean `") + (*b ? "true" : "false") + "`";
      break;
    }
    case Kind::Number: {
      auto n = src.read_number();
      if (!n) return n.take_error();
      if (n->type == Number::Type::Unsigned)
        found = "integer `" + std::to_string(n->u) + "`";
      else if (n->type == Number::Type::Signed)
        found = "integer `" + std::to_string(n->i) + "`";
      else
        found = "floating point `" + float_text(n->f) + "`";
      break;
    }
    case Kind::String: {
      auto s = src.read_string();
      if (!s) return s.take_error();
      found = "string " + quote_text(*s);
      break;
    }
    // Containers are named by kind only; their contents are not read.
    case Kind::Array:
      found = "sequence";
      break;
    case Kind::Object:
      found = "map";
      break;
  }
  return src.error("invalid type: " + found + ", expected " + std::string(expected));
}

Result<std::int64_t> read_signed(Source& src, std::int64_t min, std::int64_t max, std::string_view name) {
  auto kind = src.peek();
  if (!kind) return kind.take_error();
  if (*kind != Kind::Number) return mismatch(src, name);
  auto n = src.read_number();
  if (!n) return n.take_error();
  switch (n->type) {
    case Number::Type::Unsigned:
      // The cast needs a max that is not negative, which holds for the limits of signed types.
      // Only the upper bound matters for an unsigned literal: for i8, 200 exceeds 127 and is
      // refused.
      if (n->u > static_cast<std::uint64_t>(max))
        return src.error("invalid value: integer `" + std::to_string(n->u) + "`, expected " +
                         std::string(name));
      return static_cast<std::int64_t>(n->u);
    case Number::Type::Signed:
      // Signed literals are negative, so only the lower bound can be broken: for i8, -128 passes
      // and -129 is refused.
      if (n->i < min)
        return src.error("invalid value: integer `" + std::to_string(n->i) + "`, expected " +
                         std::string(name));
      return n->i;
    case Number::Type::Float:
      break;
  }
  // Floats are refused even when integral, such as 1.0 or 1e3. An integer too large for 64 bits
  // also arrives as Float and gets this message.
  return src.error("invalid type: floating point `" + float_text(n->f) + "`, expected " + std::string(name));
}

Result<std::uint64_t> read_unsigned(Source& src, std::uint64_t max, std::string_view name) {
  auto kind = src.peek();
  if (!kind) return kind.take_error();
  if (*kind != Kind::Number) return mismatch(src, name);
  auto n = src.read_number();
  if (!n) return n.take_error();
  switch (n->type) {
    case Number::Type::Unsigned:
      if (n->u > max)
        return src.error("invalid value: integer `" + std::to_string(n->u) + "`, expected " +
                         std::string(name));
      return n->u;
    // A negative literal fits no unsigned type, so max is not consulted.
    case Number::Type::Signed:
      return src.error("invalid value: integer `" + std::to_string(n->i) + "`, expected " +
                       std::string(name));
    case Number::Type::Float:
      break;
  }
  return src.error("invalid type: floating point `" + float_text(n->f) + "`, expected " + std::string(name));
}

Result<void> Codec<std::string>::read(Source& src, std::string& out) {
  auto kind = src.peek();
  if (!kind) return kind.take_error();
  if (*kind != Kind::String) return mismatch(src, "a string");
  auto s = src.read_string();
  if (!s) return s.take_error();
  out = std::move(*s);
  return {};
}

Result<void> Codec<bool>::read(Source& src, bool& out) {
  auto kind = src.peek();
  if (!kind) return kind.take_error();
  if (*kind != Kind::Bool) return mismatch(src, "a boolean");
  auto b = src.read_bool();
  if (!b) return b.take_error();
  out = *b;
  return {};
}

Result<void> Codec<double>::read(Source& src, double& out) {
  auto kind = src.peek();
  if (!kind) return kind.take_error();
  if (*kind != Kind::Number) return mismatch(src, "f64");
  auto n = src.read_number();
  if (!n) return n.take_error();
  // Integer literals are accepted too. Beyond 2^53 the conversion may round: 9007199254740993
  // becomes 9007199254740992.
  switch (n->type) {
    case Number::Type::Unsigned:
      out = static_cast<double>(n->u);
      break;
    case Number::Type::Signed:
      out = static_cast<double>(n->i);
      break;
    case Number::Type::Float:
      out = n->f;
      break;
  }
  return {};
}

// Builds the tree by recursion, one call per nested value. It counts no depth itself, so the
// nesting limit has to be enforced by the source.
Result<void> Codec<nlohmann::json>::read(Source& src, nlohmann::json& out) {
  auto kind = src.peek();
  if (!kind) return kind.take_error();
  switch (*kind) {
    case Kind::Null:
      QUARN_CHECK(src.read_null());
      out = nullptr;
      return {};
    case Kind::Bool: {
      auto b = src.read_bool();
      if (!b) return b.take_error();
      out = *b;
      return {};
    }
    case Kind::Number: {
      auto n = src.read_number();
      if (!n) return n.take_error();
      // Keeping the three number types apart preserves 64-bit integers exactly; storing them all
      // as double would lose digits.
      if (n->type == Number::Type::Unsigned)
        out = n->u;
      else if (n->type == Number::Type::Signed)
        out = n->i;
      else
        out = n->f;
      return {};
    }
    case Kind::String: {
      auto s = src.read_string();
      if (!s) return s.take_error();
      out = std::move(*s);
      return {};
    }
    case Kind::Array: {
      QUARN_CHECK(src.begin_array());
      // A default-constructed value is null, so the explicit array makes [] read as an empty
      // array.
      nlohmann::json arr = nlohmann::json::array();
      while (true) {
        auto more = src.next_element();
        if (!more) return more.take_error();
        if (!*more) break;
        nlohmann::json item;
        QUARN_CHECK(read(src, item));
        arr.push_back(std::move(item));
      }
      out = std::move(arr);
      return {};
    }
    case Kind::Object: {
      QUARN_CHECK(src.begin_object());
      nlohmann::json obj = nlohmann::json::object();
      while (true) {
        auto key = src.next_key();
        if (!key) return key.take_error();
        // The outer result carries errors and the inner optional marks the end of the object, so
        // an empty key "" still counts as a member.
        if (!*key) break;
        // Must come before the assignment below, which would silently replace the earlier value.
        // {"a":1,"a":2} fails at the second key, before its value is read.
        if (obj.contains(**key)) return src.error("duplicate key `" + **key + "`");
        nlohmann::json item;
        QUARN_CHECK(read(src, item));
        obj[**key] = std::move(item);
      }
      out = std::move(obj);
      return {};
    }
  }
  return {};
}

namespace detail {

// Returns the position in names, which the enum codec casts straight to the enum, so the names
// must stand in the order of the values.
Result<std::size_t> read_variant(Source& src, const std::string_view* names, std::size_t count,
                                 std::string_view /*type_name*/) {
  auto find = [&](const std::string& name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < count; ++i)
      if (names[i] == name) return i;
    return std::nullopt;
  };
  auto unknown = [&](const std::string& name) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
      if (i) list += ", ";
      list += "`" + std::string(names[i]) + "`";
    }
    return src.error("unknown variant `" + name + "`, expected one of " + list);
  };

  auto kind = src.peek();
  if (!kind) return kind.take_error();
  if (*kind == Kind::String) {
    auto s = src.read_string();
    if (!s) return s.take_error();
    auto index = find(*s);
    if (!index) return unknown(*s);
    return *index;
  }
  if (*kind != Kind::Object) return mismatch(src, "a variant name");

  QUARN_CHECK(src.begin_object());
  auto key = src.next_key();
  if (!key) return key.take_error();
  if (!*key) return src.error("invalid length 0, expected a map with a single variant name");
  auto index = find(**key);
  if (!index) return unknown(**key);
  // Peeking first allows a precise message: {"Name":5} gives "invalid type: integer `5`, expected
  // unit variant Name".
  auto value_kind = src.peek();
  if (!value_kind) return value_kind.take_error();
  if (*value_kind != Kind::Null) return mismatch(src, "unit variant " + **key);
  QUARN_CHECK(src.read_null());
  // This call also consumes the end of the object; without it the source would still be inside the
  // object when the caller reads on. A second key is refused whatever its name.
  auto next = src.next_key();
  if (!next) return next.take_error();
  if (*next) return src.error("invalid length, expected a map with a single variant name");
  return *index;
}

}  // namespace detail

}  // namespace quarn::json
