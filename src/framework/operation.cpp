#include "framework/operation.h"

#include <new>

namespace quarn::framework {

std::string Phase::shown(std::initializer_list<std::string_view> values) const {
  std::string out;
  std::string_view rest = text;
  for (const std::string_view value : values) {
    const std::size_t at = rest.find("{}");
    if (at == std::string_view::npos) break;
    out.append(rest.substr(0, at)).append(value);
    rest.remove_prefix(at + 2);
  }
  out.append(rest);
  return out;
}

std::string install_fault_text(const std::exception* fault) {
  if (dynamic_cast<const std::bad_alloc*>(fault)) return kOutOfMemoryDuringInstall;
  const std::string internal = "Error interno durante la instalación";
  if (fault) return internal + ": " + fault->what();
  return internal + ".";
}

}  // namespace quarn::framework
