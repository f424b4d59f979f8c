#pragma once
// A program command: reads its arguments from the invocation, does its work and answers
// a JSON value or the Spanish error text. Answers keep their members in the order the
// command wrote them (records in declaration order), hence the ordered JSON type.
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/invocation.h"

namespace quarn::framework {

using CommandFn = std::function<Result<nlohmann::ordered_json>(const Invocation&)>;

// Each module binds the handlers of the commands it owns to their names.
class CommandBinder {
 public:
  virtual ~CommandBinder() = default;
  virtual void bind(std::string_view name, CommandFn fn) = 0;
};

}  // namespace quarn::framework
