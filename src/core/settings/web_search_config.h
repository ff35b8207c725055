// WebSearchConfig: the "web_search" settings object: which search backend (Brave Search, Tavily or a
// search relay), a key written in the settings, the relay's address and tool chain, and the per-session
// budget.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/proc/process_spawn.h"

namespace quv {

struct WebSearchConfig {
  struct Invalid {
    std::string description;
    const std::string& describe() const { return description; }
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };

  // The variable that overrides the budget of the settings.
  static constexpr std::string_view budgetVariable = "QUV_WEB_SEARCH_MAX_PER_SESSION";
  static constexpr std::int64_t defaultBudget = 20;

  std::string provider;            // "brave", "tavily", "relay", or empty: the sign-in server's relay
  std::string apiKey;              // api_key: the last place any provider's key is looked for
  std::string baseURL;             // base_url: the relay's address
  std::vector<std::string> tools;  // tool: the relay's tool chain, in order
  std::int64_t maxPerSession = 0;  // max_per_session; 0: not set

  // Nothing or null gives the defaults. Strings are taken as written; values of another kind are ignored,
  // except for the two shapes that fail ("web_search" no object, "tool" neither a name nor a list of names).
  // A max_per_session that is not finite or lies beyond the signed 64-bit range is ignored.
  static std::expected<WebSearchConfig, Invalid> parse(const std::optional<JSONValue>& value);

  // The budget variable when it is a decimal integer (signed 64-bit) above 0; nothing otherwise.
  static std::optional<std::int64_t> budgetOverride(const Environment& environment);
  // Searches allowed per session: budgetOverride, else maxPerSession when above 0, else 20.
  std::int64_t budget(const Environment& environment) const;

  friend bool operator==(const WebSearchConfig&, const WebSearchConfig&) = default;
};

}  // namespace quv
