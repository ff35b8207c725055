// The error value of every wrapped command-line agent: one text, which is all callers tell failures apart by.
#pragma once

#include <string>

namespace quv {

struct WrapperError {
  std::string description;
  const std::string& describe() const { return description; }
  friend bool operator==(const WrapperError&, const WrapperError&) = default;
};

}  // namespace quv
