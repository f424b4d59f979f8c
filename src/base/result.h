#pragma once
// Module base, file by file:
//   result.h — Result<T>, Error, QUARN_TRY and QUARN_CHECK: errors as values
//   ascii.h — ASCII letter case for protocol text, whatever the locale
//   utf8.h — the one UTF-8 decoder
//   text.h — Unicode white space, trimming and character counts
//   hex.h — hexadecimal digits and digests
//   percent.h — percent escapes of URLs and form bodies
//   ipv6.h — IPv6 literals in the one form addresses compare by
//   number_text.h — numbers in texts for people, the same under any locale
//   log.h — the line on standard error for an error passed over on purpose
//   file_error.h — file-system causes in Spanish
//   build_info.h — the version and identifier from CMake (generated)
//
// Errors are values: every fallible step returns either its value or the exact
// Spanish error text that travels unchanged to the front end.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quarn {

struct Error {
  std::string message;
};

inline Error fail(std::string message) {
  return Error{std::move(message)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, Error> &&
                                              !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}

  // A result of a convertible type (for instance a sorted JSON value where an ordered one is due).
  template <class U, class = std::enable_if_t<!std::is_same_v<U, T> && std::is_constructible_v<T, U&&>>>
  Result(Result<U>&& other)
      : v_(other.ok() ? std::variant<T, Error>(std::in_place_index<0>, T(std::move(other).value()))
                      : std::variant<T, Error>(std::in_place_index<1>, other.take_error())) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(v_).message; }
  Error take_error() { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_.message; }
  Error take_error() { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace quarn

// Propagates a failure to the caller; on success stores the value in `target`, which is either a
// declaration or an existing variable:
//
//   QUARN_TRY(const Instance instance, load_instance(folder));
//   QUARN_TRY(store, load_accounts(app));
//
// It expands to several statements, the first declaring the held result; as the lone body of an
// unbraced if or loop the later ones lose sight of it, so that misuse does not compile.
#define QUARN_TRY(target, expr) QUARN_TRY_WITH_(QUARN_TRY_NAME_(__COUNTER__), target, expr)
#define QUARN_TRY_NAME_(n) QUARN_TRY_CONCAT_(quarn_try_result_, n)
#define QUARN_TRY_CONCAT_(a, b) a##b
#define QUARN_TRY_WITH_(tmp, target, expr) \
  auto tmp = (expr);                       \
  if (!tmp.ok()) return tmp.take_error();  \
  target = std::move(tmp).value()

// Propagates a failure of a result whose value is not needed (any Result<T>, including void).
#define QUARN_CHECK(expr)                                                   \
  do {                                                                      \
    auto quarn_check_result_ = (expr);                                      \
    if (!quarn_check_result_.ok()) return quarn_check_result_.take_error(); \
  } while (0)
