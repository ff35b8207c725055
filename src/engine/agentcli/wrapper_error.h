// The error value of every wrapped command-line agent: one text, which is all callers tell failures apart by, and a
// mark for the one failure that is no failure of the agent: the caller's own stop.
#pragma once

#include <string>

namespace quv {

struct WrapperError {
  std::string description;
  bool cancelled = false;  // the caller's stop token ended the wait

  static WrapperError cancellation() { return WrapperError{"cancelled", true}; }
  bool isCancellation() const { return cancelled; }
  const std::string& describe() const { return description; }
  friend bool operator==(const WrapperError&, const WrapperError&) = default;
};

}  // namespace quv
