// The pull reader over an already parsed value, for command arguments. Messages carry no
// position: the text they came from is gone.
#include "json/json.h"

namespace quarn::json {

namespace {

using Json = nlohmann::json;

// Walks a borrowed tree and copies out only scalars and keys. cur_ points to the value due to be
// read and is null once that value is consumed; next_element and next_key set it to the next
// child. The tree must outlive the reader and stay unchanged, since the frames hold pointers and
// iterators into it.
class ValueSource final : public Source {
 public:
  explicit ValueSource(const Json& root) : cur_(&root) {}

  Result<Kind> peek() override {
    if (!cur_) return error("EOF while parsing a value");
    switch (cur_->type()) {
      case Json::value_t::null:
        return Kind::Null;
      case Json::value_t::boolean:
        return Kind::Bool;
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
      case Json::value_t::number_float:
        return Kind::Number;
      case Json::value_t::string:
        return Kind::String;
      case Json::value_t::array:
        return Kind::Array;
      case Json::value_t::object:
        return Kind::Object;
      default:
        return error("expected value");
    }
  }

  Result<void> read_null() override {
    if (!cur_ || !cur_->is_null()) return error("expected null");
    // Marks the value as consumed, so a second read fails until next_element or next_key supplies
    // another.
    cur_ = nullptr;
    return {};
  }

  Result<bool> read_bool() override {
    if (!cur_ || !cur_->is_boolean()) return error("expected a boolean");
    bool v = cur_->get<bool>();
    cur_ = nullptr;
    return v;
  }

  Result<Number> read_number() override {
    if (!cur_ || !cur_->is_number()) return error("expected a number");
    Number n;
    if (cur_->is_number_unsigned()) {
      n.type = Number::Type::Unsigned;
      n.u = cur_->get<std::uint64_t>();
    } else if (cur_->is_number_integer()) {
      std::int64_t i = cur_->get<std::int64_t>();
      // The tree may store a non-negative number as signed. It is handed out as Unsigned, as the
      // text reader does, so Signed means below zero from either reader.
      if (i >= 0) {
        n.type = Number::Type::Unsigned;
        n.u = static_cast<std::uint64_t>(i);
      } else {
        n.type = Number::Type::Signed;
        n.i = i;
      }
    } else {
      n.type = Number::Type::Float;
      n.f = cur_->get<double>();
    }
    cur_ = nullptr;
    return n;
  }

  Result<std::string> read_string() override {
    if (!cur_ || !cur_->is_string()) return error("expected a string");
    std::string s = cur_->get<std::string>();
    cur_ = nullptr;
    return s;
  }

  Result<void> begin_array() override {
    if (!cur_ || !cur_->is_array()) return error("expected a sequence");
    return open();
  }

  Result<void> begin_object() override {
    if (!cur_ || !cur_->is_object()) return error("expected a map");
    return open();
  }

  // Needs an open array. Each call steps to the next child whether or not the previous one was
  // read.
  Result<bool> next_element() override {
    Frame& f = stack_.back();
    if (f.index >= f.node->size()) {
      stack_.pop_back();
      return false;
    }
    cur_ = &(*f.node)[f.index++];
    return true;
  }

  Result<std::optional<std::string>> next_key() override {
    Frame& f = stack_.back();
    if (f.it == f.node->end()) {
      stack_.pop_back();
      return std::optional<std::string>();
    }
    std::string key = f.it.key();
    cur_ = &f.it.value();
    // The iterator can move on at once: cur_ points to the value in the tree, not to the iterator.
    ++f.it;
    return std::optional<std::string>(std::move(key));
  }

  Result<void> skip_value() override {
    if (!cur_) return error("EOF while parsing a value");
    // The value would open the level after those already open: with two containers open, a skipped
    // array is level 3, as it would be in open().
    QUARN_CHECK(check_depth(*cur_, stack_.size() + 1));
    cur_ = nullptr;
    return {};
  }

  Error error(std::string message) const override { return fail(std::move(message)); }

 private:
  // One open container: arrays advance `index` and objects advance `it`, both pointing to the
  // child that comes next.
  struct Frame {
    const Json* node;
    std::size_t index = 0;
    Json::const_iterator it;
  };

  Result<void> open() {
    if (stack_.size() + 1 > static_cast<std::size_t>(kMaxDepth)) return error("recursion limit exceeded");
    Frame f{cur_, 0, cur_->begin()};
    stack_.push_back(f);
    // Cleared only after the frame has taken the node and its begin iterator. No child is due
    // until next_element or next_key is called.
    cur_ = nullptr;
    return {};
  }

  // A skipped value still obeys the nesting limit; `level` is the level `v` would open.
  Result<void> check_depth(const Json& v, std::size_t level) const {
    // Scalars open no level, so they pass even at the deepest one allowed.
    if (!v.is_structured()) return {};
    if (level > static_cast<std::size_t>(kMaxDepth)) return error("recursion limit exceeded");
    for (const auto& child : v) QUARN_CHECK(check_depth(child, level + 1));
    return {};
  }

  const Json* cur_;
  std::vector<Frame> stack_;
};

}  // namespace

namespace detail {

// The handle owns the reader but not `value`, which must outlive it.
SourceHandle make_value_source(const nlohmann::json& value) {
  return SourceHandle{new ValueSource(value), [](Source* s) { delete s; }};
}

}  // namespace detail

}  // namespace quarn::json
