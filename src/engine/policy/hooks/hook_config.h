// Hook configuration: the eight hook events, one configured hook, a folder's parsed "hooks" setting with
// its exact error messages, and the join of several settings layers' "hooks" objects into one.
#pragma once

#include <array>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/policy/trust/trust_check.h"

namespace quv {

enum class HookEvent {
  preToolUse,
  postToolUse,
  userPromptSubmit,
  notification,
  stop,
  subagentStop,
  sessionStart,
  preCompact,
};

namespace hook_event {
inline constexpr std::array<HookEvent, 8> allCases{
    HookEvent::preToolUse, HookEvent::postToolUse,  HookEvent::userPromptSubmit, HookEvent::notification,
    HookEvent::stop,       HookEvent::subagentStop, HookEvent::sessionStart,     HookEvent::preCompact};
std::string_view name(HookEvent event);
// Exact and case-sensitive.
std::optional<HookEvent> fromName(std::string_view text);
bool isToolEvent(HookEvent event);
}  // namespace hook_event

struct HookDefinition {
  std::string matcher;  // regular expression over the tool name; empty: every tool
  std::string command;  // never empty once parsed
  friend bool operator==(const HookDefinition&, const HookDefinition&) = default;
};

struct HookConfigError {
  std::string message;
  const std::string& describe() const { return message; }
  friend bool operator==(const HookConfigError&, const HookConfigError&) = default;
};

// Where a "hooks" value comes from. A project's own layers count only for a trusted folder.
enum class HookLayer { managed, user, project, local };

struct HookConfig {
  HookConfig() = default;
  // Drops events whose list is empty.
  explicit HookConfig(std::map<HookEvent, std::vector<HookDefinition>> hooks);

  const std::map<HookEvent, std::vector<HookDefinition>>& hooks() const { return hooks_; }
  bool isEmpty() const { return hooks_.empty(); }
  std::vector<HookDefinition> list(HookEvent event) const;

  // The merged "hooks" value of a folder; absent or null is the empty configuration.
  static std::expected<HookConfig, HookConfigError> parse(const std::optional<JSONValue>& value);
  // The layers' "hooks" values, earliest first, combined: lists joined without repeats, other values
  // replaced. Nothing when a layer is not an object.
  static std::optional<JSONValue> join(const std::vector<JSONValue>& layers);
  // Whether a layer's hooks may be used for `folder`: the managed and user layers always, the project
  // and local layers only when `trust` trusts the folder.
  static bool layerUsable(HookLayer layer, const std::string& folder, const TrustCheck& trust);

  friend bool operator==(const HookConfig&, const HookConfig&) = default;

 private:
  std::map<HookEvent, std::vector<HookDefinition>> hooks_;
};

}  // namespace quv
