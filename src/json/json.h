#pragma once
// Module json, file by file:
//   json.h — the strict record reader (from_text, from_value, parse) and the compact and pretty writers
//   lenient.h — members that read as absent when files written by others hold a value of another kind
//   value_count.h — the count of a text's values before it is read into records
//
// Declaring a record: give the type a static `json_fields()` that lists its members in
// declaration order. The same list drives reading and writing.
//
//   struct Account {
//     std::string id;
//     std::string username;
//     std::optional<std::int64_t> last_used;   // optional: absent or null reads as nothing
//     bool active = false;                      // defaulted: absent keeps the initial value
//     static constexpr auto json_fields() {
//       using namespace quarn::json;
//       return record<Account>("Account",
//           required("id", &Account::id), required("username", &Account::username),
//           optional("lastUsed", &Account::last_used), defaulted("active", &Account::active));
//     }
//   };
//
//   Result<Account> a = json::from_text<Account>(text);   // "missing field `id` at line 1 column 2"
//   Result<Account> b = json::from_value<Account>(args["account"]);   // no position in messages
//   std::string compact = json::to_json(*a);
//     // {"id":"…","username":"…","lastUsed":null,"active":false}
//   std::string pretty = json::to_json_pretty(*a);   // two-space indent, no final line break
//
// Reading rules, the same for every record:
// - the text is exactly one JSON value; only space, tab, LF and CR may surround it (a byte-order
//   mark is content, so it is refused); anything after the value is "trailing characters";
// - object keys are compared exactly; unknown keys are skipped with their value (which must
//   still be well-formed); a member given twice is "duplicate field `k`"; after the closing
//   brace the first missing required member, in declaration order, is "missing field `k`";
// - a record may also come as an array holding its members by position, unless it is declared
//   with `.objects_only()`;
// - integers take no fraction or exponent and must fit the member's width;
// - null only where the member's type is std::optional;
// - arrays and objects nest at most 127 levels deep, the outermost counting as the first;
// - the first fault ends the reading; text faults end with " at line L column C" (1-based,
//   columns count bytes of the line).
//
// Supported member types: std::string, bool, the fixed-width integers, double, std::optional<T>,
// std::vector<T>, std::map<std::string, T>, nlohmann::json (any well-formed value), records,
// and enums that declare their JSON texts with an ADL-visible `json_enum_names(E)` returning an
// array of names in the order of the enum's values 0..N-1 (read from "Name" or {"Name":null},
// written as "Name"). Other types specialise json::Codec<T>.
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace quarn::json {

inline constexpr int kMaxDepth = 127;

enum class Kind { Null, Bool, Number, String, Array, Object };

struct Number {
  enum class Type { Unsigned, Signed, Float } type = Type::Unsigned;
  std::uint64_t u = 0;  // Unsigned: any non-negative integer literal that fits 64 bits
  std::int64_t i = 0;   // Signed: a negative integer literal that fits 64 bits
  double f = 0;         // Float: a fraction, an exponent, or an integer too large for 64 bits
};

// A pull reader over one JSON value: the text reader and the reader of an already parsed value
// both implement it, so one set of record rules serves both.
class Source {
 public:
  virtual ~Source() = default;
  // The kind of the next value (text: after blanks; reports syntax faults such as end of input).
  virtual Result<Kind> peek() = 0;
  virtual Result<void> read_null() = 0;
  virtual Result<bool> read_bool() = 0;
  virtual Result<Number> read_number() = 0;
  virtual Result<std::string> read_string() = 0;
  // Arrays: begin_array(), then next_element() before each element; false once the array ended.
  virtual Result<void> begin_array() = 0;
  virtual Result<bool> next_element() = 0;
  // Objects: begin_object(), then next_key() before each member; nothing once the object ended.
  virtual Result<void> begin_object() = 0;
  virtual Result<std::optional<std::string>> next_key() = 0;
  // Consumes the next value whatever it is (still checked for form and depth).
  virtual Result<void> skip_value() = 0;
  // A fault at the value or token last looked at (text readers add the position).
  virtual Error error(std::string message) const = 0;
};

// Writes compact JSON, or the pretty form: two-space indentation, "key": value, one member or
// element per line, empty containers as {} and [], no line break at the end. What it writes is
// always valid UTF-8: a string or key holding bytes that are not has each ill-formed part written
// as one U+FFFD, by the rule of utf8_lossy. That is the last guard of text on its way to the page;
// a record stored on disk refuses such a value where it comes in instead.
class Writer {
 public:
  explicit Writer(bool pretty = false) : pretty_(pretty) {}
  void null();
  void boolean(bool v);
  void integer(std::int64_t v);
  void uinteger(std::uint64_t v);
  void number(double v);  // shortest round-trip form, "4096.0" for integral values, null if not finite
  void string(std::string_view v);
  void begin_object();
  void key(std::string_view k);
  void end_object();
  void begin_array();
  void end_array();
  void value(const nlohmann::json& v);          // objects in the value's own key order
  void value(const nlohmann::ordered_json& v);  // members in the order they were put in
  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void close(char c);
  struct Frame {
    bool any = false;
  };
  bool pretty_;
  bool after_key_ = false;
  std::vector<Frame> stack_;
  std::string out_;
};

// Describes a value that did not fit: "invalid type: string \"x\", expected u32" (consumes it).
Error mismatch(Source& src, std::string_view expected);

// ---- codecs -------------------------------------------------------------------------------

template <class T, class = void>
struct Codec;  // specialise with static Result<void> read(Source&, T&) and void write(Writer&, const T&)

template <class T>
Result<void> read_into(Source& src, T& out) {
  return Codec<T>::read(src, out);
}
template <class T>
void write_value(Writer& w, const T& v) {
  Codec<T>::write(w, v);
}

template <>
struct Codec<std::string> {
  static Result<void> read(Source& src, std::string& out);
  static void write(Writer& w, const std::string& v) { w.string(v); }
};
template <>
struct Codec<bool> {
  static Result<void> read(Source& src, bool& out);
  static void write(Writer& w, bool v) { w.boolean(v); }
};
template <>
struct Codec<double> {
  static Result<void> read(Source& src, double& out);
  static void write(Writer& w, double v) { w.number(v); }
};
template <>
struct Codec<nlohmann::json> {
  static Result<void> read(Source& src, nlohmann::json& out);
  static void write(Writer& w, const nlohmann::json& v) { w.value(v); }
};

// Reads an integer of the given range; `name` is the type's name in messages ("u32").
Result<std::int64_t> read_signed(Source& src, std::int64_t min, std::int64_t max, std::string_view name);
Result<std::uint64_t> read_unsigned(Source& src, std::uint64_t max, std::string_view name);

template <class T>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static Result<void> read(Source& src, T& out) {
    if constexpr (std::is_signed_v<T>) {
      auto v =
          read_signed(src, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), integer_name<T>());
      if (!v) return v.take_error();
      out = static_cast<T>(*v);
    } else {
      auto v = read_unsigned(src, std::numeric_limits<T>::max(), integer_name<T>());
      if (!v) return v.take_error();
      out = static_cast<T>(*v);
    }
    return {};
  }
  static void write(Writer& w, T v) {
    if constexpr (std::is_signed_v<T>)
      w.integer(v);
    else
      w.uinteger(v);
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static Result<void> read(Source& src, std::optional<T>& out) {
    auto kind = src.peek();
    if (!kind) return kind.take_error();
    if (*kind == Kind::Null) {
      out.reset();
      return src.read_null();
    }
    T v{};
    auto r = read_into(src, v);
    if (!r) return r;
    out = std::move(v);
    return {};
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v)
      write_value(w, *v);
    else
      w.null();
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static Result<void> read(Source& src, std::vector<T>& out) {
    auto kind = src.peek();
    if (!kind) return kind.take_error();
    if (*kind != Kind::Array) return mismatch(src, "a sequence");
    QUARN_CHECK(src.begin_array());
    std::vector<T> items;
    while (true) {
      auto more = src.next_element();
      if (!more) return more.take_error();
      if (!*more) break;
      T v{};
      QUARN_CHECK(read_into(src, v));
      items.push_back(std::move(v));
    }
    out = std::move(items);
    return {};
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& item : v) write_value(w, item);
    w.end_array();
  }
};

// Maps refuse a key given twice ("duplicate key `k`").
template <class T>
struct Codec<std::map<std::string, T>> {
  static Result<void> read(Source& src, std::map<std::string, T>& out) {
    auto kind = src.peek();
    if (!kind) return kind.take_error();
    if (*kind != Kind::Object) return mismatch(src, "a map");
    QUARN_CHECK(src.begin_object());
    std::map<std::string, T> items;
    while (true) {
      auto key = src.next_key();
      if (!key) return key.take_error();
      if (!*key) break;
      if (items.count(**key)) return src.error("duplicate key `" + **key + "`");
      T v{};
      QUARN_CHECK(read_into(src, v));
      items.emplace(std::move(**key), std::move(v));
    }
    out = std::move(items);
    return {};
  }
  static void write(Writer& w, const std::map<std::string, T>& v) {
    w.begin_object();
    for (const auto& [k, item] : v) {
      w.key(k);
      write_value(w, item);
    }
    w.end_object();
  }
};

// ---- enums --------------------------------------------------------------------------------

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
  json_enum_names(e);
};

template <NamedEnum E>
constexpr auto enum_names() {
  return json_enum_names(E{});
}

// The JSON text of an enum value.
template <NamedEnum E>
constexpr std::string_view enum_name(E e) {
  return enum_names<E>()[static_cast<std::size_t>(e)];
}

namespace detail {
// Reads a unit variant: "Name" or an object with the single member "Name": null.
Result<std::size_t> read_variant(Source& src, const std::string_view* names, std::size_t count,
                                 std::string_view type_name);
}  // namespace detail

template <NamedEnum E>
struct Codec<E> {
  static Result<void> read(Source& src, E& out) {
    constexpr auto names = enum_names<E>();
    auto index = detail::read_variant(src, names.data(), names.size(), "enum");
    if (!index) return index.take_error();
    out = static_cast<E>(*index);
    return {};
  }
  static void write(Writer& w, E v) { w.string(enum_name(v)); }
};

// Reads an enum from text that is the bare name (not JSON): "Fabric" -> Fabric.
template <NamedEnum E>
std::optional<E> enum_from_name(std::string_view name) {
  constexpr auto names = enum_names<E>();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<E>(i);
  return std::nullopt;
}

// ---- records ------------------------------------------------------------------------------

enum class Presence { Required, Optional, Defaulted };

template <class R, class T>
struct Member {
  std::string_view key;
  T R::*ptr;
  Presence presence;
  bool omit_when_absent = false;  // write nothing for an absent optional instead of null

  constexpr Member omitted_when_absent() const {
    Member m = *this;
    m.omit_when_absent = true;
    return m;
  }
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// A member that must be present (null only when its type is std::optional).
template <class R, class T>
constexpr Member<R, T> required(std::string_view key, T R::*ptr) {
  return {key, ptr, Presence::Required};
}
// A std::optional member: absent or null gives nothing.
template <class R, class T>
constexpr Member<R, T> optional(std::string_view key, T R::*ptr) {
  static_assert(is_optional<T>::value, "optional members are std::optional");
  return {key, ptr, Presence::Optional};
}
// A member that keeps its initial value when absent; null only when its type is std::optional.
template <class R, class T>
constexpr Member<R, T> defaulted(std::string_view key, T R::*ptr) {
  return {key, ptr, Presence::Defaulted};
}

template <class R, class... Ms>
struct RecordDef {
  std::string_view name;
  std::tuple<Ms...> members;
  bool array_form = true;  // also read from an array holding the members by position

  // For files whose form is an object only: an array is then a wrong type.
  constexpr RecordDef objects_only() const {
    RecordDef d = *this;
    d.array_form = false;
    return d;
  }
};

template <class R, class... Ms>
constexpr RecordDef<R, Ms...> record(std::string_view name, Ms... members) {
  return {name, std::tuple<Ms...>(members...)};
}

template <class R>
concept Record = requires {
  R::json_fields();
};

namespace detail {
template <class Tuple, class F>
constexpr void for_each_member(const Tuple& t, F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::get<I>(t), I), ...);
  }
  (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}
}  // namespace detail

template <Record R>
struct Codec<R> {
  static constexpr auto def = R::json_fields();
  static constexpr std::size_t count = std::tuple_size_v<decltype(def.members)>;

  static Result<void> read(Source& src, R& out) {
    auto kind = src.peek();
    if (!kind) return kind.take_error();
    R value{};
    if (*kind == Kind::Object) {
      QUARN_CHECK(read_object(src, value));
    } else if (*kind == Kind::Array && def.array_form) {
      QUARN_CHECK(read_array(src, value));
    } else {
      return mismatch(src, "struct " + std::string(def.name));
    }
    out = std::move(value);
    return {};
  }

  static void write(Writer& w, const R& v) {
    w.begin_object();
    detail::for_each_member(def.members, [&](const auto& m, std::size_t) {
      using T = std::remove_cvref_t<decltype(v.*m.ptr)>;
      if constexpr (is_optional<T>::value) {
        if (m.omit_when_absent && !(v.*m.ptr)) return;
      }
      w.key(m.key);
      write_value(w, v.*m.ptr);
    });
    w.end_object();
  }

 private:
  static Result<void> read_object(Source& src, R& value) {
    QUARN_CHECK(src.begin_object());
    std::array<bool, count> seen{};
    while (true) {
      auto key = src.next_key();
      if (!key) return key.take_error();
      if (!*key) break;
      bool matched = false;
      Result<void> r;
      detail::for_each_member(def.members, [&](const auto& m, std::size_t i) {
        if (matched || m.key != **key) return;
        matched = true;
        if (seen[i]) {
          r = src.error("duplicate field `" + std::string(m.key) + "`");
          return;
        }
        seen[i] = true;
        r = read_into(src, value.*m.ptr);
      });
      if (!matched)
        QUARN_CHECK(src.skip_value());
      else if (!r)
        return r;
    }
    std::optional<std::string_view> missing;
    detail::for_each_member(def.members, [&](const auto& m, std::size_t i) {
      if (!missing && !seen[i] && m.presence == Presence::Required) missing = m.key;
    });
    if (missing) return src.error("missing field `" + std::string(*missing) + "`");
    return {};
  }

  static Result<void> read_array(Source& src, R& value) {
    QUARN_CHECK(src.begin_array());
    Result<void> r;
    bool ended = false;
    std::size_t present = 0;
    detail::for_each_member(def.members, [&](const auto& m, std::size_t) {
      if (!r) return;
      if (!ended) {
        auto more = src.next_element();
        if (!more) {
          r = more.take_error();
          return;
        }
        if (*more) {
          ++present;
          r = read_into(src, value.*m.ptr);
          return;
        }
        ended = true;
      }
      if (m.presence != Presence::Defaulted) r = src.error(length_message(std::to_string(present)));
    });
    if (!r) return r;
    if (ended) return {};
    auto more = src.next_element();
    if (!more) return more.take_error();
    if (*more) return src.error(length_message("greater than " + std::to_string(count)));
    return {};
  }

  static std::string length_message(const std::string& found) {
    return "invalid length " + found + ", expected struct " + std::string(def.name) + " with " +
           std::to_string(count) + " elements";
  }
};

// ---- entry points -------------------------------------------------------------------------

// Reads a value of type T from the whole text.
template <class T>
Result<T> from_text(std::string_view text);
// Reads a value of type T from a parsed value, with the same member rules.
template <class T>
Result<T> from_value(const nlohmann::json& value);
// The whole text as a generic value, under the same strict rules.
Result<nlohmann::json> parse(std::string_view text);

template <class T>
std::string to_json(const T& v) {
  Writer w(false);
  write_value(w, v);
  return w.take();
}
template <class T>
std::string to_json_pretty(const T& v) {
  Writer w(true);
  write_value(w, v);
  return w.take();
}
// An answer or an event payload as the page receives it: compact, members in their order. The
// bridge and quarn-invoke send every value through this.
std::string to_json(const nlohmann::ordered_json& v);

// The value as a parsed JSON tree (for answers of commands), members in the writer's order.
template <class T>
nlohmann::ordered_json to_value(const T& v) {
  // The writer's output is JSON in valid UTF-8, so it always parses and no value is lost here.
  // The parse would throw rather than answer a null if that ever failed: a command then answers
  // its internal-error text. The ordered form keeps the members in declaration order on their way
  // to the page.
  return nlohmann::ordered_json::parse(to_json(v));
}

// ---- implementation details of the entry points ---------------------------------------------

namespace detail {
// Creates the readers (defined in the .cpp files so the parsers stay out of this header).
struct SourceHandle {
  Source* src;
  void (*destroy)(Source*);
  ~SourceHandle() { destroy(src); }
};
SourceHandle make_text_source(std::string_view text);
SourceHandle make_value_source(const nlohmann::json& value);
// Text readers: checks that nothing but blanks follows the value.
Result<void> finish_text(Source& src);
}  // namespace detail

template <class T>
Result<T> from_text(std::string_view text) {
  auto h = detail::make_text_source(text);
  T value{};
  QUARN_CHECK(read_into(*h.src, value));
  QUARN_CHECK(detail::finish_text(*h.src));
  return value;
}

template <class T>
Result<T> from_value(const nlohmann::json& v) {
  auto h = detail::make_value_source(v);
  T value{};
  QUARN_CHECK(read_into(*h.src, value));
  return value;
}

}  // namespace quarn::json
