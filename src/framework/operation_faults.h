#pragma once
// The one fault catcher of long operations: anything thrown inside an operation (an installation,
// a Java runtime, a batch of downloads) becomes its failure, in the operation's own words, and no
// exception leaves it. Running out of memory inside an operation is told apart here; outside
// operations, the dispatcher does it for any command, and the readers of outside data that can be
// made to ask for too much (archive entries, thumbnails, a server's answer) answer it themselves.
//
//   constexpr FaultTexts kWords{.thrown = "Error interno durante la instalación: {}",
//                               .unknown = "Error interno durante la instalación.",
//                               .out_of_memory = "Memoria insuficiente durante la instalación."};
//   catch_operation_faults(kWords, [] -> Result<int> { fs::create_directories(full_disk / "x"); })
//     fails with "Error interno durante la instalación: no queda espacio en el disco".
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace quarn::framework {

// How an operation words a fault thrown inside it.
struct FaultTexts {
  std::string_view thrown;   // a std::exception: "{}" is thrown_error_text's Spanish words for it
  std::string_view unknown;  // anything else
  // A std::bad_alloc; empty: worded like any other std::exception.
  std::string_view out_of_memory = {};
};

// The failure text of a fault (`fault` null for one that is no std::exception).
std::string operation_fault_text(const FaultTexts& texts, const std::exception* fault);

// Runs `body`; a fault it throws becomes its failure in `texts`' words. No exception leaves.
template <class Body>
auto catch_operation_faults(const FaultTexts& texts, Body&& body) -> decltype(body()) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    return fail(operation_fault_text(texts, &e));
  } catch (...) {
    return fail(operation_fault_text(texts, nullptr));
  }
}

// The frame of an operation: runs `body` inside the fault catcher, then hands the outcome, a
// caught fault included, to `end`, the one place the operation's final event is sent. Answers
// the outcome.
template <class Body, class End>
auto run_operation(const FaultTexts& texts, Body&& body, End&& end) -> decltype(body()) {
  decltype(body()) outcome = catch_operation_faults(texts, std::forward<Body>(body));
  std::forward<End>(end)(outcome);
  return outcome;
}

}  // namespace quarn::framework
