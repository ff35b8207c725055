/*
 * Decides when a session's conversation is compacted and puts that into words. from() gathers the
 * inputs, point() turns them into one token count, and engineLimit(), soon() and info() all build
 * on that count, so the engine's limit and the displayed text agree.
 */
#include "core/status/compact_plan.h"

#include <cmath>

#include "core/status/context_texts.h"
#include "core/status/status_line.h"
#include "engine/agent/compaction.h"
#include "engine/json/json_value.h"

namespace quv {
namespace {

namespace texts = context_texts;

// A share that is zero, negative, above 1 or NaN does not count, and info() then shows 85 percent.
bool countedShare(const std::optional<double>& threshold) { return threshold && *threshold > 0 && *threshold <= 1; }

}  // namespace

CompactPlan CompactPlan::from(const LoadedSettings& settings, std::optional<std::int64_t> window,
                              std::int64_t failures, std::optional<std::int64_t> modelTokens) {
  return CompactPlan{.enabled = settings.autoCompact(),
                     .stopped = failures >= maxFailures,
                     .window = window,
                     .threshold = settings.autoCompactThreshold(),
                     .tokens = settings.autoCompactTokens(),
                     .modelTokens = modelTokens};
}

std::int64_t CompactPlan::point() const {
  std::optional<std::int64_t> size;
  // A model size of 0 or less counts as absent and lets the settings' size through.
  if (modelTokens && *modelTokens > 0) {
    size = modelTokens;
  } else if (tokens && *tokens > 0) {
    size = tokens;
  }
  return compaction::point(window, threshold, size);
}

std::optional<std::int64_t> CompactPlan::engineLimit() const {
  if (!enabled || stopped) return std::nullopt;
  return point();
}

bool CompactPlan::soon(std::int64_t contextTokens) const {
  if (!enabled || stopped) return false;
  // A point of 15 gives 135 / 10 = 13, so 13 tokens already count as soon. A point of 0 or less is
  // ruled out, since even an empty conversation would reach it.
  const std::int64_t at = point();
  if (at <= 0) return false;
  // Nine tenths in 128 bits: the point may be anywhere up to the 64-bit limit.
  return static_cast<__int128>(contextTokens) >= static_cast<__int128>(at) * 9 / 10;
}

std::string CompactPlan::info() const {
  if (!enabled) return std::string(texts::planOff);
  if (stopped) {
    return std::string(texts::planStoppedPrefix) + std::to_string(maxFailures) + std::string(texts::planStoppedSuffix);
  }
  const std::int64_t v = point();
  const std::int64_t p = json::saturatingInt(std::round((countedShare(threshold) ? *threshold : 0.85) * 100));
  const std::string at = StatusLine::exact(v) + std::string(texts::planAt);
  if (modelTokens && *modelTokens >= 1) {
    // The size is named as the source only when it decided the point. If the result differs, the
    // text falls through to the window or the share.
    if (v == *modelTokens) return at + std::string(texts::modelSizeSource) + ")";
  } else if (tokens && *tokens >= 1) {
    if (v == *tokens) return at + std::string(texts::settingsSizeSource) + ")";
  }
  if (!window || *window < 1) {
    return at + std::string(texts::unknownWindowPrefix) + StatusLine::compact(compaction::assumedContextWindow) +
           std::string(texts::unknownWindowMiddle) + std::to_string(p) + "%)";
  }
  return at + std::string(texts::thresholdPrefix) + std::to_string(p) + std::string(texts::thresholdSuffix);
}

}  // namespace quv
