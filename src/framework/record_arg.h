#pragma once
// Command arguments that are whole records, read with the strict record reader.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "framework/invocation.h"
#include "json/json.h"

namespace quarn::framework {

// A required argument read as a record, with the framework's argument error on failure
// ("invalid args `payload` for command `create_instance`: missing field `version`").
template <class T>
Result<T> record_arg(const Invocation& inv, std::string_view key) {
  const nlohmann::json* v = inv.find(key);
  if (!v)
    return inv.invalid_args(key, "command " + inv.command + " missing required key " + std::string(key));
  auto r = json::from_value<T>(*v);
  if (!r) return inv.invalid_args(key, r.error());
  return std::move(r).value();
}

// An optional one: absent or null gives nothing.
template <class T>
Result<std::optional<T>> opt_record_arg(const Invocation& inv, std::string_view key) {
  const nlohmann::json* v = inv.find(key);
  if (!v || v->is_null()) return std::optional<T>{};
  auto r = json::from_value<T>(*v);
  if (!r) return inv.invalid_args(key, r.error());
  return std::optional<T>(std::move(r).value());
}

}  // namespace quarn::framework
