#pragma once

#include <exception>
#include <utility>

class QWidget;

namespace carvelo {

// The one report of a failure inside a handler: a message box over `window`
// with the program's caption and the failure's own message. The program then
// goes on.
void ReportError(QWidget* window, std::exception_ptr failure);

// Runs a handler; a failure stops it and is reported, and goes no further.
template <class Handler>
void Reporting(QWidget* window, Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    ReportError(window, std::current_exception());
  }
}

}  // namespace carvelo
