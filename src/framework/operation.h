#pragma once
// The events of every long operation (an installation, a modpack, a Java runtime): its phases
// with their percent ranges, the one rule that turns "done of total" into a percent, the span of
// the percent scale it reports on (all of it, or the part its parent gave it when it runs inside
// another operation), the end percents, and the one reporter that sends its events. The fault
// catcher and the frame that sends the final event are in operation_faults.h.
//
// An operation keeps its phases in one table of `Phase` values; no percent is written anywhere
// else.
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarn::framework {

// How a share of a phase becomes a whole percent: to the nearest point (halves up), or down to
// the point reached (the managed Java download, whose events wait for whole points).
enum class Rounding { Nearest, Down };

// One phase of an operation: the text its events show ("{}" marks where a value goes), the
// percent of its first event and how far its events run.
struct Phase {
  std::string_view text;
  std::uint8_t start = 0;
  std::uint8_t span = 0;

  constexpr std::uint8_t end() const { return static_cast<std::uint8_t>(start + span); }
  // The one rule that turns "done of total" into a percent: start + span × done ÷ total, rounded
  // as `rounding` says. Done at or past the total, and a phase with nothing to do (total 0), stand
  // at its end. For {"", 35, 30}: at(1, 2) is 50, at(1, 16) is 37 (36.875) and 36 rounded down,
  // at(0, 0) is 65.
  constexpr std::uint8_t at(std::uint64_t done, std::uint64_t total,
                            Rounding rounding = Rounding::Nearest) const {
    if (done >= total) return end();
    // span × done ÷ total, exact, without a float and without a product that could overflow: the
    // quotient and remainder are built bit by bit of the span, the remainder always below total.
    std::uint64_t quotient = 0;
    std::uint64_t remainder = 0;
    for (int bit = 7; bit >= 0; --bit) {
      quotient *= 2;
      if (remainder >= total - remainder) {
        remainder -= total - remainder;
        quotient += 1;
      } else {
        remainder *= 2;
      }
      if ((span >> bit) & 1U) {
        if (remainder >= total - done) {
          remainder -= total - done;
          quotient += 1;
        } else {
          remainder += done;
        }
      }
    }
    const bool half_or_more = remainder >= total - remainder;
    if (rounding == Rounding::Nearest && half_or_more) quotient += 1;
    return static_cast<std::uint8_t>(start + quotient);
  }
  // The text with each "{}" replaced by the next of `values`, in order.
  std::string shown(std::initializer_list<std::string_view> values = {}) const {
    return filled(text, values);
  }

  // `text` with each "{}" replaced by the next of `values`, in order; the rest kept as it is.
  static std::string filled(std::string_view text, std::initializer_list<std::string_view> values);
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

  // `percent` of the operation (above 100 counts as 100) on the scale shown, by the phases' rule:
  // the span is a phase and the percent how far through it the operation is.
  constexpr std::uint8_t at(unsigned percent) const { return range_.at(percent, 100); }

 private:
  constexpr PercentSpan(std::uint8_t from, std::uint8_t to)
      : range_{{}, from, static_cast<std::uint8_t>(to - from)} {}
  Phase range_{{}, 0, 100};
};

// What an operation's event says about it: still at work, done, or failed. The events' payloads
// carry it as it is, and JSON writes it as its word below (see json/json.h).
enum class OperationStatus { Working, Succeeded, Failed };

// The event's own word for the status: "installing", "installed" or "error".
constexpr std::array<std::string_view, 3> json_enum_names(OperationStatus) {
  return {"installing", "installed", "error"};
}

// One event of an operation, before the module that owns the operation's payload writes it.
struct OperationEvent {
  OperationStatus status = OperationStatus::Working;
  std::string phase;
  std::uint8_t percent = 0;          // on the reporter's span
  std::string file;                  // what the event is about (a file, a runtime); empty: nothing
  std::optional<std::string> error;  // the failure, in a failure's event only
};

// The one reporter of long operations: it takes the percents from the operation's phase table,
// places them on the span the operation reports on and hands each event to `send`, which writes
// the operation's own payload (install-progress, java-install-progress). `send` must not throw.
//
//   OperationReporter r(send, PercentSpan{}.nested(47, 100));
//   r.step({"Descargando cliente de Minecraft", 5, 15}, {}, "client.jar");  // Working, 50
//   r.progress({"Descargando ({})", 5, 40}, 3, 25, {"3/25"}, "a.jar");       // "Descargando (3/25)", 52
class OperationReporter {
 public:
  using Send = std::function<void(const OperationEvent&)>;
  explicit OperationReporter(Send send, PercentSpan span = {}) : send_(std::move(send)), span_(span) {}

  const PercentSpan& span() const { return span_; }

  // At the phase's first percent, its text filled with `values`.
  void step(const Phase& phase, std::initializer_list<std::string_view> values = {},
            std::string file = {}) const;
  // At `percent`, a point of the phase the caller worked out with Phase::at.
  void at(const Phase& phase, std::uint8_t percent, std::initializer_list<std::string_view> values = {},
          std::string file = {}) const;
  // `done` of `total` of the way through the phase (Phase::at, to the nearest point).
  void progress(const Phase& phase, std::uint64_t done, std::uint64_t total,
                std::initializer_list<std::string_view> values = {}, std::string file = {}) const;
  // The final event of a success, at the phase's first percent.
  void succeeded(const Phase& phase, std::initializer_list<std::string_view> values = {},
                 std::string file = {}) const;
  // The final event of a failure: `phase` as its text, `error` as its failure, the bar emptied.
  void failed(std::string phase, std::string error) const;

 private:
  void send(OperationStatus status, std::string phase, std::uint8_t own_percent, std::string file,
            std::optional<std::string> error = std::nullopt) const;

  Send send_;
  PercentSpan span_;
};

}  // namespace quarn::framework
