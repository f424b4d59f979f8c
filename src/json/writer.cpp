/*
 * Builds JSON text by appending to one string as the calls come in. Every value goes through
 * before_value, which places the comma and, in pretty mode, the line break and indent; stack_
 * records for each open container whether it has content, and after_key_ tells that a key has just
 * been written. Nothing here checks the order of calls: the caller must pair each begin with its
 * end and give each key one value. write_any makes the same calls from a parsed tree.
 */
#include <charconv>
#include <cmath>

#include "base/hex.h"
#include "base/utf8.h"
#include "json/json.h"

namespace quarn::json {

void Writer::before_value() {
  // key() has already written the comma, indent and colon, so the value follows directly.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // A value at the root has no container and gets no separator.
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  if (f.any) out_ += ',';
  f.any = true;
  if (pretty_) {
    out_ += '\n';
    out_.append(2 * stack_.size(), ' ');
  }
}

void Writer::close(char c) {
  bool any = stack_.back().any;
  // Removed before indenting, so the bracket lines up with the line that opened the container. An
  // empty container stays `[]` or `{}` even in pretty mode.
  stack_.pop_back();
  if (pretty_ && any) {
    out_ += '\n';
    out_.append(2 * stack_.size(), ' ');
  }
  out_ += c;
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}

void Writer::integer(std::int64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::uinteger(std::uint64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::number(double v) {
  before_value();
  // JSON has no form for NaN or the infinities.
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  char buf[64];
  // Writes the shortest text that reads back as the same double. That takes at most 24 characters,
  // so the buffer cannot run out.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  out_ += text;
  // Keeps the value a floating-point number when it is read back: 3 becomes 3.0, while 1e+300
  // already shows it by its exponent.
  if (text.find_first_of(".e") == std::string_view::npos) out_ += ".0";
}

void Writer::string(std::string_view v) {
  before_value();
  out_ += '"';
  for (std::size_t i = 0; i < v.size();) {
    const char c = v[i];
    const auto uc = static_cast<unsigned char>(c);
    if (uc >= 0x80) {
      // Text from outside may hold bytes that are not UTF-8: each ill-formed part is written as
      // one U+FFFD, as utf8_lossy reads it, so that every text written is valid UTF-8.
      i += append_lossy_char(out_, v, i);
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        if (uc < 0x20) {
          // Values here are below 0x20, so the first two of the four hex digits are always 00.
          out_ += "\\u00";
          append_hex_byte(out_, uc);
        } else {
          out_ += c;
        }
    }
  }
  out_ += '"';
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  stack_.push_back(Frame{});
}

// Needs an open object. It writes its own separator, since before_value is told to add none for
// the key's string.
void Writer::key(std::string_view k) {
  Frame& f = stack_.back();
  if (f.any) out_ += ',';
  f.any = true;
  if (pretty_) {
    out_ += '\n';
    out_.append(2 * stack_.size(), ' ');
  }
  after_key_ = true;  // the key is written like a value that needs no separator of its own
  string(k);
  out_ += pretty_ ? ": " : ":";
  // Writing the key's string cleared the flag, so it is set again for the value after the colon.
  after_key_ = true;
}

void Writer::end_object() {
  close('}');
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  stack_.push_back(Frame{});
}

void Writer::end_array() {
  close(']');
}

namespace {

// Both kinds of parsed value, the sorted and the ordered one, are written the same way.
template <class Json>
void write_any(Writer& w, const Json& v) {
  using nlohmann::json;
  switch (v.type()) {
    case json::value_t::null:
      w.null();
      break;
    case json::value_t::boolean:
      w.boolean(v.template get<bool>());
      break;
    case json::value_t::number_integer:
      w.integer(v.template get<std::int64_t>());
      break;
    case json::value_t::number_unsigned:
      w.uinteger(v.template get<std::uint64_t>());
      break;
    case json::value_t::number_float:
      w.number(v.template get<double>());
      break;
    case json::value_t::string:
      // Takes a reference to the stored string, so long texts are not copied before they are
      // escaped.
      w.string(v.template get_ref<const std::string&>());
      break;
    case json::value_t::array:
      w.begin_array();
      for (const auto& item : v) write_any(w, item);
      w.end_array();
      break;
    case json::value_t::object:
      w.begin_object();
      for (auto it = v.begin(); it != v.end(); ++it) {
        w.key(it.key());
        write_any(w, it.value());
      }
      w.end_object();
      break;
    // Kinds without a JSON form, such as binary, become null, so the text stays well-formed.
    default:
      w.null();
      break;
  }
}

}  // namespace

void Writer::value(const nlohmann::json& v) {
  write_any(*this, v);
}

void Writer::value(const nlohmann::ordered_json& v) {
  write_any(*this, v);
}

std::string to_json(const nlohmann::ordered_json& v) {
  Writer w(false);
  w.value(v);
  return w.take();
}

}  // namespace quarn::json
