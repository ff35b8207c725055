// Reasoning: the user's reasoning ("thinking") setting of a model request, and the process-wide set of
// endpoint-and-model pairs that refused reasoning parameters (so later requests leave them out).
#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv {

struct ModelError;

struct Reasoning {
  static constexpr std::array<std::string_view, 3> efforts{"low", "medium", "high"};

  bool off = false;                   // switched off explicitly by the user
  std::optional<std::string> effort;  // one of `efforts`, else absent

  Reasoning() = default;
  // Keeps `effort` only when it is exactly one of `efforts`.
  Reasoning(bool off, std::optional<std::string> effort);
  // From settings values: off only for the boolean false; the effort only as a string naming an effort.
  static Reasoning fromSettings(const std::optional<JSONValue>& enabled, const std::optional<JSONValue>& effort);

  // Whether the request says anything about reasoning (off, or an effort).
  bool specified() const { return off || effort.has_value(); }

  // Whether a failed call shows that the model refused reasoning parameters: an HTTP 400 or 422 whose
  // body mentions "think" or "reasoning" in any letter case.
  static bool rejected(const ModelError& error);

  // Endpoint-and-model pairs that refused reasoning; entries are never removed.
  class RefusedSet {
   public:
    // The absolute endpoint URL, one NUL character, then the model name.
    static std::string key(std::string_view endpoint, std::string_view model);
    bool contains(std::string_view key) const;
    void insert(std::string key);
    void resetForTesting();

   private:
    mutable std::mutex lock;
    std::set<std::string, std::less<>> keys_;
  };
  // The one process-wide set, created on first use.
  static RefusedSet& refused();

  friend bool operator==(const Reasoning&, const Reasoning&) = default;
};

}  // namespace quv
