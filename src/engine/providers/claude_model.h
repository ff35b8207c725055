// ClaudeModel: one model the Claude CLI lists for the signed-in user, and the newest-per-family rule
// that thins the CLI's list to one entry per model family for the catalogue.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"

namespace quv {

struct ClaudeModel {
  std::string value;        // the model alias passed back to the CLI; "default" is the CLI's default model
  std::string displayName;  // "displayName"
  std::string description;

  // All three keys, always.
  JSONValue json() const;
  // Every key optional (missing or not a string: the empty text); nothing when the value is not an object.
  static std::optional<ClaudeModel> fromJSON(const JSONValue& value);

  friend bool operator==(const ClaudeModel&, const ClaudeModel&) = default;
};

namespace claude_cli {

struct FamilyVersion {
  std::string family;
  std::vector<long long> version;
  friend bool operator==(const FamilyVersion&, const FamilyVersion&) = default;
};

// "Opus 4.1" gives family "Opus" and version [4, 1]: after trimming spaces, exactly two words split at
// single spaces, and a second word of dot-separated decimal numbers. Anything else gives nothing.
std::optional<FamilyVersion> familyVersion(std::string_view displayName);
// The models whose display name gives no family and version, and those whose version is the highest of
// their family (ties all kept), in input order. Versions compare element by element, a prefix lower.
std::vector<ClaudeModel> latestModels(const std::vector<ClaudeModel>& models);

}  // namespace claude_cli

}  // namespace quv
