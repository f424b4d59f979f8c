#include <charconv>
#include <cmath>

#include "base/hex.h"
#include "json/json.h"

namespace quarn::json {

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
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
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  out_ += text;
  if (text.find_first_of(".e") == std::string_view::npos) out_ += ".0";
}

void Writer::string(std::string_view v) {
  before_value();
  out_ += '"';
  for (char c : v) {
    auto uc = static_cast<unsigned char>(c);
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

void Writer::value(const nlohmann::json& v) {
  using nlohmann::json;
  switch (v.type()) {
    case json::value_t::null:
      null();
      break;
    case json::value_t::boolean:
      boolean(v.get<bool>());
      break;
    case json::value_t::number_integer:
      integer(v.get<std::int64_t>());
      break;
    case json::value_t::number_unsigned:
      uinteger(v.get<std::uint64_t>());
      break;
    case json::value_t::number_float:
      number(v.get<double>());
      break;
    case json::value_t::string:
      string(v.get_ref<const std::string&>());
      break;
    case json::value_t::array:
      begin_array();
      for (const auto& item : v) value(item);
      end_array();
      break;
    case json::value_t::object:
      begin_object();
      for (auto it = v.begin(); it != v.end(); ++it) {
        key(it.key());
        value(it.value());
      }
      end_object();
      break;
    default:
      null();
      break;
  }
}

}  // namespace quarn::json
