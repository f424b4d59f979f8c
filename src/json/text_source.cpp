// The pull reader over JSON text: one pass, positions for every fault, no tree built.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/hex.h"
#include "base/utf8.h"
#include "json/json.h"
#include "json/value_count.h"

namespace quarn::json {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The power of ten of the leading significant digit of a well-formed number literal.
long long decimal_magnitude(std::string_view lexeme) {
  auto epos = lexeme.find_first_of("eE");
  std::string_view mantissa = lexeme.substr(0, epos);
  long long exponent = 0;
  if (epos != std::string_view::npos) {
    std::string_view e = lexeme.substr(epos + 1);
    bool neg = !e.empty() && e[0] == '-';
    if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
    // The cap keeps an exponent with very many digits from overflowing; the largest step before it
    // is applied is about ten times the cap, which fits in a long long.
    for (char c : e) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1000000000LL);
    if (neg) exponent = -exponent;
  }
  auto dot = mantissa.find('.');
  std::string_view int_part = mantissa.substr(0, dot);
  if (!int_part.empty() && int_part[0] == '-') int_part.remove_prefix(1);
  auto first = int_part.find_first_not_of('0');
  // For 12300 the first significant digit is at index 0 of five, so the result is 4 plus the
  // exponent.
  if (first != std::string_view::npos) return static_cast<long long>(int_part.size() - first - 1) + exponent;
  if (dot == std::string_view::npos) return exponent;
  std::string_view frac = mantissa.substr(dot + 1);
  auto nz = frac.find_first_not_of('0');
  if (nz == std::string_view::npos) return exponent;
  // For 0.00123 the first nonzero digit is at index 2 of the fraction, which gives -3.
  return -static_cast<long long>(nz + 1) + exponent;
}

// Reads the text through one cursor, pos_, that only the consuming calls and the skipping of
// blanks move forward. A second position, tok_line_ and tok_col_, keeps the start of the token
// last marked, and error() reports that one. stack_ holds one Frame for each open array or object.
// The text is borrowed, so its characters must outlive the reader.
class TextSource final : public Source {
 public:
  explicit TextSource(std::string_view text) : t_(text) {}

  // Decides by the first character alone and consumes only blanks. Text such as `nul` is therefore
  // answered as Null, and read_null then reports the fault.
  Result<Kind> peek() override {
    skip_blanks();
    mark();
    if (eof()) return error("EOF while parsing a value");
    char c = t_[pos_];
    switch (c) {
      case 'n':
        return Kind::Null;
      case 't':
      case 'f':
        return Kind::Bool;
      case '"':
        return Kind::String;
      case '[':
        return Kind::Array;
      case '{':
        return Kind::Object;
      default:
        if (c == '-' || is_digit(c)) return Kind::Number;
        return error("expected value");
    }
  }

  Result<void> read_null() override {
    skip_blanks();
    mark();
    // Only the word itself is matched. In `nullx` the x stays unread, and the call that follows,
    // such as next_element or finish, refuses it.
    if (!literal("null")) return error("expected value");
    return {};
  }

  Result<bool> read_bool() override {
    skip_blanks();
    mark();
    if (literal("true")) return true;
    if (literal("false")) return false;
    return error("expected value");
  }

  // Picks the narrowest fitting form: Unsigned for whole numbers from zero up to 64 bits, Signed
  // for negative ones, and Float for literals with a fraction or exponent and for whole numbers
  // too large for the other two.
  Result<Number> read_number() override {
    auto scanned = scan_number();
    if (!scanned) return scanned.take_error();
    const std::string_view lexeme = *scanned;
    const bool negative = lexeme.front() == '-';
    const bool integral = lexeme.find_first_of(".eE") == std::string_view::npos;
    Number n;
    if (integral) {
      std::string_view digits = negative ? lexeme.substr(1) : lexeme;
      std::uint64_t magnitude = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      (void)end;
      if (ec == std::errc()) {
        if (!negative) {
          n.type = Number::Type::Unsigned;
          n.u = magnitude;
          return n;
        }
        // The literal -0 becomes Unsigned zero, so Signed holds only values below zero. -0.0 is
        // not integral and keeps its sign as a Float.
        if (magnitude == 0) {
          n.type = Number::Type::Unsigned;
          n.u = 0;
          return n;
        }
        // The magnitude of INT64_MIN is one more than INT64_MAX, so it cannot be cast to int64_t
        // and then negated like the others; it gets its own case.
        if (magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
          n.type = Number::Type::Signed;
          n.i = magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1
                    ? INT64_MIN
                    : -static_cast<std::int64_t>(magnitude);
          return n;
        }
      }
      // Too large for 64 bits: it becomes a floating-point number, as in most readers.
    }
    double f = 0;
    auto [end, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), f);
    (void)end;
    // from_chars gives the same error code for too large and too small and leaves `f` unchanged,
    // so the literal itself must tell them apart. 1e400 has magnitude 400 and is refused; 1e-400
    // has magnitude -400 and becomes zero with the sign of the literal.
    if (ec == std::errc::result_out_of_range) {
      // Underflow reads as zero; overflow is refused.
      if (decimal_magnitude(lexeme) > 0) return error("number out of range");
      f = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || !std::isfinite(f)) {
      return error("number out of range");
    }
    n.type = Number::Type::Float;
    n.f = f;
    return n;
  }

  // Decodes the escapes into a new string and copies other characters as they are. Faults inside
  // the string are reported where they occur, but after a success the marked position is still the
  // opening quote, so an error the caller raises about the value points to its start.
  Result<std::string> read_string() override {
    skip_blanks();
    mark();
    if (!at('"')) return error("expected value");
    ++pos_;
    std::string out;
    while (true) {
      if (eof()) return fault_here("EOF while parsing a string");
      char c = t_[pos_];
      auto uc = static_cast<unsigned char>(c);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        ++pos_;
        if (eof()) return fault_here("EOF while parsing a string");
        char e = t_[pos_++];
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            auto cp = hex4();
            if (!cp) return cp.take_error();
            std::uint32_t code = *cp;
            // This range is valid only as the second half of a pair, and that half is consumed
            // together with its leading half below.
            if (code >= 0xDC00 && code <= 0xDFFF) return fault_here("lone trailing surrogate in hex escape");
            if (code >= 0xD800 && code <= 0xDBFF) {
              // hex4 has left pos_ just after the four digits, so the second escape must start
              // right here.
              if (!(at('\\') && pos_ + 1 < t_.size() && t_[pos_ + 1] == 'u'))
                return fault_here("lone leading surrogate in hex escape");
              pos_ += 2;
              auto low = hex4();
              if (!low) return low.take_error();
              if (*low < 0xDC00 || *low > 0xDFFF) return fault_here("lone leading surrogate in hex escape");
              // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200,
              // which is U+1F600.
              code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
            }
            append_utf8(out, static_cast<char32_t>(code));
            break;
          }
          default:
            // Steps back onto the character after the backslash, so the reported column is that of
            // the unknown escape.
            --pos_;
            return fault_here("invalid escape");
        }
        continue;
      }
      // Raw line breaks are refused here too, so a string never spans lines and skip_blanks is the
      // only place that has to count them.
      if (uc < 0x20) return fault_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (uc < 0x80) {
        out += c;
        ++pos_;
        continue;
      }
      const Utf8Char ch = decode_utf8(t_, pos_);
      if (!ch.valid) return fault_here("invalid UTF-8 in string");
      out.append(t_.substr(pos_, ch.length));
      pos_ += ch.length;
    }
  }

  Result<void> begin_array() override { return open('[', false); }
  Result<void> begin_object() override { return open('{', true); }

  // Must be called before each element, with an array open. True leaves the cursor where the
  // element should start, and the caller then has to read or skip exactly one value. False means
  // the bracket was consumed and the frame removed. For `[1,2]` the first call finds no comma to
  // eat, the second eats one, and the third closes the array.
  Result<bool> next_element() override {
    skip_blanks();
    mark();
    Frame& f = stack_.back();
    if (eof()) return error("EOF while parsing a list");
    if (t_[pos_] == ']') {
      ++pos_;
      stack_.pop_back();
      return false;
    }
    // No comma is due before the first element. `[,1]` also gets true here and fails when the
    // value is read.
    if (f.first) {
      f.first = false;
      return true;
    }
    if (t_[pos_] != ',') return error("expected `,` or `]`");
    ++pos_;
    skip_blanks();
    mark();
    // Tested right after the comma, so `[1,]` gets this message and not the general one about a
    // missing value.
    if (at(']')) return error("trailing comma");
    return true;
  }

  // Consumes the key and its colon and leaves the cursor before the member's value, which the
  // caller must read or skip before the next call. An empty optional means that the object was
  // closed and its frame removed. Repeated keys are handed out as they come.
  Result<std::optional<std::string>> next_key() override {
    skip_blanks();
    mark();
    Frame& f = stack_.back();
    if (eof()) return error("EOF while parsing an object");
    if (t_[pos_] == '}') {
      ++pos_;
      stack_.pop_back();
      return std::optional<std::string>();
    }
    if (!f.first) {
      if (t_[pos_] != ',') return error("expected `,` or `}`");
      ++pos_;
      skip_blanks();
      mark();
      if (at('}')) return error("trailing comma");
    }
    f.first = false;
    if (eof()) return error("EOF while parsing an object");
    // Tested before read_string, which would report a missing quote only as an expected value.
    if (t_[pos_] != '"') return error("key must be a string");
    auto key = read_string();
    if (!key) return key.take_error();
    // Looking for the colon marks a new position, so that of the key is saved and put back at the
    // end. An error the caller raises about the key then points to the key.
    const std::size_t key_line = tok_line_, key_col = tok_col_;
    skip_blanks();
    mark();
    if (eof()) return error("EOF while parsing an object");
    if (t_[pos_] != ':') return error("expected `:`");
    ++pos_;
    tok_line_ = key_line;
    tok_col_ = key_col;
    return std::optional<std::string>(std::move(*key));
  }

  // Walks the value with the same methods a real read uses, so skipped text still has to be
  // well-formed and within the depth limit. That limit, enforced in open, also bounds the
  // recursion here.
  Result<void> skip_value() override {
    auto kind = peek();
    if (!kind) return kind.take_error();
    switch (*kind) {
      case Kind::Null:
        return read_null();
      case Kind::Bool: {
        auto b = read_bool();
        if (!b) return b.take_error();
        return {};
      }
      case Kind::Number: {
        // Only the form is checked: a number nobody reads has no range to be out of.
        auto n = scan_number();
        if (!n) return n.take_error();
        return {};
      }
      case Kind::String: {
        auto s = read_string();
        if (!s) return s.take_error();
        return {};
      }
      case Kind::Array: {
        QUARN_CHECK(begin_array());
        while (true) {
          auto more = next_element();
          if (!more) return more.take_error();
          if (!*more) return {};
          QUARN_CHECK(skip_value());
        }
      }
      case Kind::Object: {
        QUARN_CHECK(begin_object());
        while (true) {
          auto key = next_key();
          if (!key) return key.take_error();
          if (!*key) return {};
          QUARN_CHECK(skip_value());
        }
      }
    }
    return {};
  }

  Error error(std::string message) const override {
    return fail(std::move(message) + " at line " + std::to_string(tok_line_) + " column " +
                std::to_string(tok_col_));
  }

  // Call it after the root value has been read: only blanks may remain, so `1 2` fails at the 2.
  Result<void> finish() {
    skip_blanks();
    mark();
    if (!eof()) return error("trailing characters");
    return {};
  }

 private:
  // The state of one open container: `first` stays true until its first element or key is asked
  // for, which is when no comma is expected.
  struct Frame {
    bool first = true;
  };

  bool eof() const { return pos_ >= t_.size(); }
  bool at(char c) const { return pos_ < t_.size() && t_[pos_] == c; }

  // Only a line feed starts a new line, so CR LF counts once and a lone CR not at all.
  void skip_blanks() {
    while (pos_ < t_.size() && is_blank(t_[pos_])) {
      if (t_[pos_] == '\n') {
        ++line_;
        line_start_ = pos_ + 1;
      }
      ++pos_;
    }
  }

  void mark() {
    tok_line_ = line_;
    // Columns count bytes from 1, so a two-byte character earlier in the line adds two. With a
    // line starting at index 2 and the cursor at 4, the column is 3.
    tok_col_ = pos_ - line_start_ + 1;
  }

  // Moves the mark to the cursor first, so the message names the offending character and not the
  // start of the token around it.
  Error fault_here(std::string message) {
    mark();
    return error(std::move(message));
  }

  // Consumes a number literal of the JSON grammar and answers it as written.
  Result<std::string_view> scan_number() {
    skip_blanks();
    mark();
    const std::size_t start = pos_;
    if (at('-')) ++pos_;
    if (eof()) return fault_here("EOF while parsing a value");
    if (!is_digit(t_[pos_])) return fault_here("invalid number");
    // A leading zero must stand alone: 0.5 passes, while 012 fails at the 1.
    if (t_[pos_] == '0') {
      ++pos_;
      if (!eof() && is_digit(t_[pos_])) return fault_here("invalid number");
    } else {
      while (!eof() && is_digit(t_[pos_])) ++pos_;
    }
    if (at('.')) {
      ++pos_;
      if (eof() || !is_digit(t_[pos_]))
        return fault_here(eof() ? "EOF while parsing a value" : "invalid number");
      while (!eof() && is_digit(t_[pos_])) ++pos_;
    }
    if (at('e') || at('E')) {
      ++pos_;
      if (at('+') || at('-')) ++pos_;
      if (eof() || !is_digit(t_[pos_]))
        return fault_here(eof() ? "EOF while parsing a value" : "invalid number");
      while (!eof() && is_digit(t_[pos_])) ++pos_;
    }
    // The scan stops at the first character that cannot continue the number and leaves it to the
    // next call. The result is a view into the text, not a copy.
    return t_.substr(start, pos_ - start);
  }

  bool literal(std::string_view word) {
    if (t_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Expects the cursor just after the `u` and leaves it after the fourth digit. Each digit shifts
  // in four bits, so 00e9 gives 0xE9.
  Result<std::uint32_t> hex4() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (eof()) return fault_here("EOF while parsing a string");
      int h = hex_digit_value(t_[pos_]);
      if (h < 0) return fault_here("invalid escape");
      v = (v << 4) | static_cast<std::uint32_t>(h);
      ++pos_;
    }
    return v;
  }

  Result<void> open(char bracket, bool /*object*/) {
    skip_blanks();
    mark();
    if (!at(bracket)) return error("expected value");
    // Checked before the bracket is consumed and the frame is pushed, so stack_ never holds more
    // than kMaxDepth frames and the error points to the bracket that goes too deep.
    if (stack_.size() + 1 > static_cast<std::size_t>(kMaxDepth)) return error("recursion limit exceeded");
    ++pos_;
    stack_.push_back(Frame{});
    return {};
  }

  std::string_view t_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  // Index of the first byte of the current line, from which mark() derives the column.
  std::size_t line_start_ = 0;
  std::size_t tok_line_ = 1;
  std::size_t tok_col_ = 1;
  std::vector<Frame> stack_;
};

}  // namespace

namespace detail {

// The reader keeps a view of the text, so the characters must outlive the handle; the handle's
// deleter frees only the reader.
SourceHandle make_text_source(std::string_view text) {
  return SourceHandle{new TextSource(text), [](Source* s) { delete s; }};
}

// The cast is unchecked, so `src` must come from make_text_source.
Result<void> finish_text(Source& src) {
  return static_cast<TextSource&>(src).finish();
}

}  // namespace detail

Result<nlohmann::json> parse(std::string_view text) {
  return from_text<nlohmann::json>(text);
}

namespace {

// Counts the next value and everything inside it into `count`; false once the count passed
// `limit` or the text has a fault (nesting is bounded by the reader's depth limit).
bool count_value(TextSource& src, std::size_t& count, std::size_t limit) {
  // A value is counted before it is looked at, so one that starts with a fault is included.
  // `[1,{"a":2}]` counts 4: the array, 1, the object and 2. Keys are not counted.
  if (++count > limit) return false;
  const auto kind = src.peek();
  if (!kind) return false;
  if (*kind == Kind::Array) {
    if (!src.begin_array()) return false;
    for (;;) {
      const auto more = src.next_element();
      // At the closing bracket the result is ok and holds false, so the array ends with true; a
      // fault ends it with false.
      if (!more || !*more) return more.ok();
      if (!count_value(src, count, limit)) return false;
    }
  }
  if (*kind == Kind::Object) {
    if (!src.begin_object()) return false;
    for (;;) {
      const auto key = src.next_key();
      if (!key || !*key) return key.ok();
      if (!count_value(src, count, limit)) return false;
    }
  }
  // Only scalars get here. skip_value checks the form of a number but not its range, so 1e999 is
  // counted like any other.
  return src.skip_value().ok();
}

}  // namespace

std::size_t count_values(std::string_view text, std::size_t limit) {
  TextSource src(text);
  std::size_t count = 0;
  // The answer is not needed: the first false ends every level of the recursion, so the count
  // stops at `limit` + 1 at most.
  count_value(src, count, limit);
  return count;
}

}  // namespace quarn::json
