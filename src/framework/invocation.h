#pragma once
// One call of a program command: its name, the argument object, the calling window and
// the way to the app handle and the managed states.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/app_handle.h"
#include "framework/state_registry.h"

namespace quarn::framework {

// Describes how a JSON value fails to convert, in the wording of the reader the
// framework's argument errors quote ("invalid type: integer `5`, expected a string").
std::string describe_mismatch(const nlohmann::json& value, std::string_view expected);

struct Invocation {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  AppHandle* app = nullptr;
  const StateRegistry* states = nullptr;
  std::string window_label = "main";

  template <class T>
  T& state() const {
    return states->get<T>();
  }

  // "invalid args `key` for command `name`: cause"
  Error invalid_args(std::string_view key, std::string_view cause) const;

  // The raw value under `key`, or nullptr when the key is missing.
  const nlohmann::json* find(std::string_view key) const;

  // A required argument: missing key or a value that does not convert is an argument error.
  template <class T>
  Result<T> arg(std::string_view key) const;

  // An optional argument: absent when missing or null; a wrong kind is still an error.
  template <class T>
  Result<std::optional<T>> opt_arg(std::string_view key) const;
};

// Converters; each returns the value or the mismatch description.
Result<std::string> convert_string(const nlohmann::json& v);
Result<bool> convert_bool(const nlohmann::json& v);
Result<std::int64_t> convert_i64(const nlohmann::json& v);
Result<std::uint64_t> convert_u64(const nlohmann::json& v);
Result<std::int32_t> convert_i32(const nlohmann::json& v);
Result<std::uint32_t> convert_u32(const nlohmann::json& v);
Result<double> convert_f64(const nlohmann::json& v);

template <class T>
Result<T> convert_arg(const nlohmann::json& v) {
  if constexpr (std::is_same_v<T, std::string>)
    return convert_string(v);
  else if constexpr (std::is_same_v<T, bool>)
    return convert_bool(v);
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return convert_i64(v);
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return convert_u64(v);
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return convert_i32(v);
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return convert_u32(v);
  else if constexpr (std::is_same_v<T, double>)
    return convert_f64(v);
  else if constexpr (std::is_same_v<T, nlohmann::json>)
    return v;
  else
    static_assert(sizeof(T) == 0, "no argument conversion for this type");
}

template <class T>
Result<T> Invocation::arg(std::string_view key) const {
  const nlohmann::json* v = find(key);
  if (!v) return invalid_args(key, "command " + command + " missing required key " + std::string(key));
  auto converted = convert_arg<T>(*v);
  if (!converted) return invalid_args(key, converted.error());
  return std::move(converted).value();
}

template <class T>
Result<std::optional<T>> Invocation::opt_arg(std::string_view key) const {
  const nlohmann::json* v = find(key);
  if (!v || v->is_null()) return std::optional<T>{};
  auto converted = convert_arg<T>(*v);
  if (!converted) return invalid_args(key, converted.error());
  return std::optional<T>(std::move(converted).value());
}

}  // namespace quarn::framework
