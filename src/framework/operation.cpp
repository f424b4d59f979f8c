/*
 * Turns an operation's phases into events. Each public report fills the phase's text, picks a
 * percent on the operation's own scale and passes both to one private sender, which maps the
 * percent onto the reporter's span and calls the callback. The same text filling also builds the
 * messages for caught faults.
 */
#include "framework/operation.h"

#include <new>

#include "base/file_error.h"
#include "framework/operation_faults.h"

namespace quarn::framework {

std::string Phase::filled(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  std::string_view rest = text;
  for (const std::string_view value : values) {
    const std::size_t at = rest.find("{}");
    // Spare values are ignored, and placeholders without a value stay as "{}".
    if (at == std::string_view::npos) break;
    out.append(rest.substr(0, at)).append(value);
    // Moving past the placeholder means an inserted value is never searched, even if it contains
    // "{}" itself.
    rest.remove_prefix(at + 2);
  }
  out.append(rest);
  return out;
}

void OperationReporter::step(const Phase& phase, std::initializer_list<std::string_view> values,
                             std::string file) const {
  send(OperationStatus::Working, phase.shown(values), phase.start, std::move(file));
}

void OperationReporter::at(const Phase& phase, std::uint8_t percent,
                           std::initializer_list<std::string_view> values, std::string file) const {
  // The percent is on the operation's whole scale, not relative to the phase's start.
  send(OperationStatus::Working, phase.shown(values), percent, std::move(file));
}

void OperationReporter::progress(const Phase& phase, std::uint64_t done, std::uint64_t total,
                                 std::initializer_list<std::string_view> values, std::string file) const {
  // For a phase starting at 35 with span 30, 1 of 4 adds 7.5, rounded to 8, and gives 43.
  send(OperationStatus::Working, phase.shown(values), phase.at(done, total), std::move(file));
}

void OperationReporter::succeeded(const Phase& phase, std::initializer_list<std::string_view> values,
                                  std::string file) const {
  // The phase's start is what shows, so a closing phase must start at 100 to fill the bar.
  send(OperationStatus::Succeeded, phase.shown(values), phase.start, std::move(file));
}

void OperationReporter::failed(std::string phase, std::string error) const {
  send(OperationStatus::Failed, std::move(phase), kFailedPercent, {}, std::move(error));
}

void OperationReporter::send(OperationStatus status, std::string phase, std::uint8_t own_percent,
                             std::string file, std::optional<std::string> error) const {
  // The only place the span is applied; callers must pass unmapped percents or they would be
  // scaled twice.
  send_({status, std::move(phase), span_.at(own_percent), std::move(file), std::move(error)});
}

std::string operation_fault_text(const FaultTexts& texts, const std::exception* fault) {
  // Tested first because bad_alloc is also a std::exception; with no memory text given, it falls
  // through to the general one. A null fault selects the unknown text.
  if (!texts.out_of_memory.empty() && dynamic_cast<const std::bad_alloc*>(fault))
    return std::string(texts.out_of_memory);
  if (fault) return Phase::filled(texts.thrown, {thrown_error_text(*fault)});
  return std::string(texts.unknown);
}

}  // namespace quarn::framework
