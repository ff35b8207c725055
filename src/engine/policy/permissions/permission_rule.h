// Permission rules: one rule in its text and parsed forms, the allow/ask/deny lists that settings carry,
// and the error for a rule text that does not parse.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"

namespace quv {

// A rule text that does not parse; `text` is the rule exactly as it was given.
struct PermissionError {
  std::string text;
  // The message shown to the user.
  std::string describe() const;
  friend bool operator==(const PermissionError&, const PermissionError&) = default;
};

// "Tool" or "Tool(specifier)". An empty specifier is kept and differs from none.
struct PermissionRule {
  std::string tool;
  std::optional<std::string> specifier;

  static std::expected<PermissionRule, PermissionError> parse(std::string_view text);
  // The text form: the tool alone, or tool "(" specifier ")".
  std::string description() const;
  // True when the specifier is none, empty or "*": the rule covers every call of its tool.
  bool coversWholeTool() const;
  friend bool operator==(const PermissionRule&, const PermissionRule&) = default;
};

// The three unparsed rule lists of the settings.
struct PermissionRules {
  std::vector<std::string> allow;
  std::vector<std::string> ask;
  std::vector<std::string> deny;

  JSONValue toJSON() const;
  // All three keys are required and must hold arrays of strings.
  static std::expected<PermissionRules, std::string> fromJSON(const JSONValue& value);
  friend bool operator==(const PermissionRules&, const PermissionRules&) = default;
};

// Parses every text in order and stops at the first that fails.
std::expected<std::vector<PermissionRule>, PermissionError> parseRules(const std::vector<std::string>& texts);

}  // namespace quv
