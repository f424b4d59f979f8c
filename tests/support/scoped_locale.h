#pragma once
// Runs a piece of a test under another C locale (as the window's toolkit sets the user's for the
// whole process) and puts the old one back.
#include <clocale>
#include <optional>
#include <string>

namespace quarn::test {

// A locale whose numbers use a decimal comma; scripts/install-deps generates it.
inline constexpr const char* kCommaLocale = "es_ES.UTF-8";

class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) {
    old_ = std::setlocale(LC_ALL, nullptr);
    applied_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, old_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  // False when the system does not have the locale.
  bool applied() const { return applied_; }

 private:
  std::string old_;
  bool applied_ = false;
};

}  // namespace quarn::test
