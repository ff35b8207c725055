// The goal settings (the `goal` object of the effective settings) and the model that judges goals.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/foundation/model_provider.h"
#include "engine/json/json_value.h"

namespace quv::goals {

struct GoalOptions {
  static constexpr std::int64_t defaultTokenBudget = 30'000'000;
  static constexpr std::int64_t defaultCheckpointSeconds = 180;

  std::int64_t tokenBudget = defaultTokenBudget;  // zero or less: none
  std::int64_t turnBudget = 0;                    // zero or less: none
  std::optional<std::string> verifierModel;
  std::int64_t activeTimeMinutes = 0;  // zero or less: none
  std::int64_t checkpointTimeoutSeconds = defaultCheckpointSeconds;

  // Never fails: a missing or unusable member keeps its default. A budget is a number that is -1 or at
  // least 0, truncated toward zero; one beyond the 64-bit range stays at the largest value.
  static GoalOptions parse(const std::optional<JSONValue>& value);
  // activeTimeMinutes in milliseconds, staying at the 64-bit limits instead of overflowing.
  std::int64_t activeTimeBudgetMS() const;

  friend bool operator==(const GoalOptions&, const GoalOptions&) = default;
};

// The provider and model that judge goal turns; without a provider a verification fails.
struct GoalVerifierTarget {
  std::shared_ptr<ModelProvider> provider;
  std::string model;

  friend bool operator==(const GoalVerifierTarget&, const GoalVerifierTarget&) = default;
};

}  // namespace quv::goals
