#pragma once
// Members that files written by others may fill with a value of another kind than ours, where
// such a value means nothing to us rather than a broken file: `Lenient<T>` reads a T when the
// value is of T's kind and otherwise skips it (still checked for form and depth) and holds
// nothing, as it does for null. Inside a T the record rules stay as they are.
//
//   struct Entry {
//     json::Lenient<std::string> url;   // "url": 5 reads as no url
//     static constexpr auto json_fields() {
//       return json::record<Entry>("Entry", json::defaulted("url", &Entry::url)).objects_only();
//     }
//   };
//
// The kinds: text for std::string, true or false for bool, an integer within the type's range for
// the integer types (anything else, fractions included, is another kind), an array for
// std::vector, an object for std::map and records; other types say which kinds they take with a
// static `json_takes(Kind)`.
#include <optional>
#include <utility>

#include "json/json.h"

namespace quarn::json {

template <class T>
struct Lenient : std::optional<T> {
  using std::optional<T>::optional;
  // The member held a value that is neither null nor of T's kind (it reads as nothing).
  bool other_kind = false;
};

namespace detail {

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class T>
struct is_string_map<std::map<std::string, T>> : std::true_type {};

template <class T>
constexpr bool takes_kind(Kind kind) {
  if constexpr (std::is_same_v<T, std::string>)
    return kind == Kind::String;
  else if constexpr (std::is_same_v<T, bool>)
    return kind == Kind::Bool;
  else if constexpr (is_vector<T>::value)
    return kind == Kind::Array;
  else if constexpr (is_string_map<T>::value || Record<T>)
    return kind == Kind::Object;
  else
    return T::json_takes(kind);
}

// An integer literal that fits T, else nothing.
template <class T>
std::optional<T> fitting_integer(const Number& n) {
  using Limits = std::numeric_limits<T>;
  if (n.type == Number::Type::Unsigned && n.u <= static_cast<std::uint64_t>(Limits::max()))
    return static_cast<T>(n.u);
  if constexpr (std::is_signed_v<T>)
    if (n.type == Number::Type::Signed && n.i >= static_cast<std::int64_t>(Limits::min()))
      return static_cast<T>(n.i);
  return std::nullopt;
}

}  // namespace detail

template <class T>
struct Codec<Lenient<T>> {
  static Result<void> read(Source& src, Lenient<T>& out) {
    out.reset();
    out.other_kind = false;
    auto kind = src.peek();
    if (!kind) return kind.take_error();
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      if (*kind == Kind::Number) {
        auto number = src.read_number();
        if (!number) return number.take_error();
        if (auto value = detail::fitting_integer<T>(*number))
          out.emplace(*value);
        else
          out.other_kind = true;
        return {};
      }
    } else if (detail::takes_kind<T>(*kind)) {
      T value{};
      QUARN_CHECK(read_into(src, value));
      out.emplace(std::move(value));
      return {};
    }
    out.other_kind = *kind != Kind::Null;
    return src.skip_value();
  }
  static void write(Writer& w, const Lenient<T>& v) {
    if (v)
      write_value(w, *v);
    else
      w.null();
  }
};

}  // namespace quarn::json
