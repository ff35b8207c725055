// The error value of every wrapped command-line agent: one text, a mark for the one failure that is no failure of
// the agent (the caller's own stop), and the kind of the failures callers act on.
#pragma once

#include <string>
#include <utility>

#include "engine/foundation/model_error.h"

namespace quv {

struct WrapperError {
  enum class Kind {
    other,
    cliStopped,  // the wrapped CLI's process ended; the text carries the tail of its error output
  };

  std::string description;
  bool cancelled = false;  // the caller's stop token ended the wait
  Kind kind = Kind::other;

  static WrapperError cancellation() { return WrapperError{"cancelled", true}; }
  // The pool was shut down while a request was on its way to a process.
  static WrapperError appExiting() { return WrapperError{"wrapped CLI: the app is exiting"}; }
  static WrapperError cliStopped(std::string description) {
    return WrapperError{std::move(description), false, Kind::cliStopped};
  }
  bool isCancellation() const { return cancelled; }
  const std::string& describe() const { return description; }
  friend bool operator==(const WrapperError&, const WrapperError&) = default;
};

// The model error a provider stream ends with: the cancellation, or the wrapper's text.
inline ModelError modelError(const WrapperError& error) {
  if (error.isCancellation()) return Cancellation{};
  return OtherError{"wrapped CLI", error.describe()};
}

}  // namespace quv
