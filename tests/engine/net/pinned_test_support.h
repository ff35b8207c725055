// What the pinned client's tests share: readable failures and the failure of a result.
#pragma once

#include <expected>
#include <optional>
#include <ostream>

#include "engine/net/pinned_http_error.h"

namespace quv {

inline void PrintTo(const PinnedFailure& failure, std::ostream* out) { *out << failure.describe(); }

// The failure of `result`, or nothing when it succeeded.
template <class T>
std::optional<PinnedFailure> failureOf(const std::expected<T, PinnedFailure>& result) {
  if (result) return std::nullopt;
  return result.error();
}

}  // namespace quv
