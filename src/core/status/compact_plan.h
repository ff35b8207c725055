// CompactPlan: whether and at which token count the engine compacts one session's conversation on its own,
// read from the folder's settings, the model's context window and compaction size and the session's run
// of failed compactions; with the plan in words for the status bar and the context sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/settings/loaded_settings.h"

namespace quv {

struct CompactPlan {
  // Consecutive failed automatic compactions after which a session stops trying.
  static constexpr std::int64_t maxFailures = 3;

  bool enabled = true;
  bool stopped = false;
  std::optional<std::int64_t> window;       // the model's context window in tokens
  std::optional<double> threshold;          // the share of the window from the settings
  std::optional<std::int64_t> tokens;       // the fixed compaction size from the settings
  std::optional<std::int64_t> modelTokens;  // the model row's own compaction size

  // "autoCompact.enabled" counts only as a JSON boolean, "autoCompact.threshold" only as a number in (0, 1].
  static CompactPlan from(const LoadedSettings& settings, std::optional<std::int64_t> window,
                          std::int64_t failures, std::optional<std::int64_t> modelTokens);

  // The token count at which to compact; the model's size, when above 0, caps it before the settings' size.
  std::int64_t point() const;
  // The compaction limit a run gives the engine: nothing while switched off or stopped.
  std::optional<std::int64_t> engineLimit() const;
  // The conversation has reached nine tenths of the point (whole-number division); never while off or
  // stopped.
  bool soon(std::int64_t contextTokens) const;
  std::string info() const;

  friend bool operator==(const CompactPlan&, const CompactPlan&) = default;
};

}  // namespace quv
