#pragma once
// The frame every long operation (an installation, a modpack, a Java runtime) runs in: its phases
// with their percent ranges, the span of the percent scale it reports on (all of it, or the part
// its parent gave it when it runs inside another operation), the end percents, and the one fault
// catcher that turns anything thrown inside it into its failure text.
//
// An operation keeps its phases in one table of `Phase` values; no percent is written anywhere
// else.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::framework {

// One phase of an operation: the text its events show ("{}" marks where a value goes), the
// percent of its first event and how far its events run.
struct Phase {
  std::string_view text;
  std::uint8_t start = 0;
  std::uint8_t span = 0;

  constexpr std::uint8_t end() const { return static_cast<std::uint8_t>(start + span); }
  // The text with each "{}" replaced by the next of `values`, in order.
  std::string shown(std::initializer_list<std::string_view> values = {}) const;
};

// The percents of an operation's final events: a success ends the bar, a failure empties it.
inline constexpr std::uint8_t kFinishedPercent = 100;
inline constexpr std::uint8_t kFailedPercent = 0;

// The part of the percent scale an operation's events are shown on. An operation on its own
// spans 0..100 and its percents show as they are; one that runs inside another spans the range
// its parent gave it, so the bar goes on from where the parent stood instead of starting again.
class PercentSpan {
 public:
  constexpr PercentSpan() = default;
  // The range from..to of this span's own scale (0..100), as the span a nested operation gets.
  constexpr PercentSpan nested(std::uint8_t from, std::uint8_t to) const { return {at(from), at(to)}; }

  // `percent` of the operation (above 100 counts as 100) on the scale shown: rounded to the
  // nearest point, halves up.
  constexpr std::uint8_t at(unsigned percent) const {
    const unsigned p = std::min(percent, 100u);
    return static_cast<std::uint8_t>(from_ + (p * (to_ - from_) + 50) / 100);
  }

 private:
  constexpr PercentSpan(std::uint8_t from, std::uint8_t to) : from_(from), to_(to) {}
  unsigned from_ = 0;
  unsigned to_ = 100;
};

// The installations' answer to a fault that ran out of memory.
inline constexpr const char* kOutOfMemoryDuringInstall = "Memoria insuficiente durante la instalación.";

// The failure text of a fault thrown inside an installation (`fault` null for one that is no
// std::exception): running out of memory has its own text; anything else is an internal error
// with the fault's own words.
std::string install_fault_text(const std::exception* fault);

// Runs `body`; a fault it throws becomes its failure with install_fault_text. No exception leaves.
template <class Body>
auto catch_install_faults(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    return fail(install_fault_text(&e));
  } catch (...) {
    return fail(install_fault_text(nullptr));
  }
}

}  // namespace quarn::framework
