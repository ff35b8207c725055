/*
 * Turns a folder's "hooks" JSON into a checked table of hook commands per event, and merges the
 * same setting from several layers. `parse` rejects the whole value at the first problem, so a
 * caller gets either a complete configuration or one message naming the offending place. `join`
 * works on raw JSON and checks no event names or commands, so its result still has to go through
 * `parse`. The event names are spelled in one switch, which the reverse lookup and the error text
 * both reuse.
 */
#include "engine/policy/hooks/hook_config.h"

#include <set>

#include "engine/base/regex.h"
#include "engine/json/json_members.h"

namespace quv {

namespace hook_event {

std::string_view name(HookEvent event) {
  switch (event) {
    case HookEvent::preToolUse: return "PreToolUse";
    case HookEvent::postToolUse: return "PostToolUse";
    case HookEvent::userPromptSubmit: return "UserPromptSubmit";
    case HookEvent::notification: return "Notification";
    case HookEvent::stop: return "Stop";
    case HookEvent::subagentStop: return "SubagentStop";
    case HookEvent::sessionStart: return "SessionStart";
    case HookEvent::preCompact: return "PreCompact";
  }
  return "";
}

// Searches `allCases` through `name`, so a new event is recognised once it appears in both the
// array and the switch.
std::optional<HookEvent> fromName(std::string_view text) {
  for (HookEvent e : allCases) {
    if (name(e) == text) return e;
  }
  return std::nullopt;
}

bool isToolEvent(HookEvent event) { return event == HookEvent::preToolUse || event == HookEvent::postToolUse; }

}  // namespace hook_event

HookConfig::HookConfig(std::map<HookEvent, std::vector<HookDefinition>> hooks) {
  for (auto& [event, list] : hooks) {
    // Dropping empty lists keeps `isEmpty` and equality meaningful: {"Stop": []} parses to the
    // same value as no setting. The map is taken by value, so its lists can be moved out.
    if (!list.empty()) hooks_.emplace(event, std::move(list));
  }
}

// Returns a copy, so callers may move the definitions out of it without touching the
// configuration.
std::vector<HookDefinition> HookConfig::list(HookEvent event) const {
  auto it = hooks_.find(event);
  return it == hooks_.end() ? std::vector<HookDefinition>{} : it->second;
}

std::expected<HookConfig, HookConfigError> HookConfig::parse(const std::optional<JSONValue>& value) {
  auto fail = [](std::string message) { return std::unexpected(HookConfigError{"hooks: " + std::move(message)}); };
  if (!value || value->isNull()) return HookConfig{};
  const JSONObject* object = value->asObject();
  if (object == nullptr) return fail("\"hooks\" must be an object keyed by event name");

  std::map<HookEvent, std::vector<HookDefinition>> hooks;
  for (const auto& [key, entries] : *object) {  // std::map: ascending key order
    auto event = hook_event::fromName(key);
    if (!event) {
      std::string names;
      for (HookEvent e : hook_event::allCases) {
        if (!names.empty()) names += ", ";
        names += hook_event::name(e);
      }
      return fail("unknown event \"" + key + "\" (want one of " + names + ")");
    }
    const JSONArray* list = entries.asArray();
    if (list == nullptr) return fail("hooks." + key + " must be a list of hook objects");
    std::vector<HookDefinition> definitions;
    for (std::size_t j = 0; j < list->size(); ++j) {
      const JSONValue& element = (*list)[j];
      const std::string where = "hooks." + key + "[" + std::to_string(j) + "]";
      if (!element.isObject()) return fail(where + " must be an object");
      std::string matcher = json_members::stringMember(element, "matcher").value_or("");
      std::string command = json_members::stringMember(element, "command").value_or("");
      // A missing or empty command is refused here, which is what lets later code rely on commands
      // being non-empty. An entry with a nested "hooks" array gets a longer message showing the
      // form to write instead.
      if (command.empty()) {
        const JSONValue* nested = element.find("hooks");
        if (nested != nullptr && nested->isArray()) {
          return fail(where +
                      " has no command \u2014 the Claude Code form ({\"matcher\": ..., \"hooks\": [{\"type\": "
                      "\"command\", \"command\": ...}]}) is not read; write each hook as {\"matcher\": \"Bash\", "
                      "\"command\": \"...\"}");
        }
        return fail(where + " has no command");
      }
      // The pattern is compiled only to report a bad one early; the compiled form is dropped and
      // the runner compiles the text again. Other events keep their matcher unchecked, because
      // selection ignores it for them.
      if (hook_event::isToolEvent(*event) && !matcher.empty()) {
        auto compiled = Regex::compile(matcher);
        if (!compiled) return fail(where + " matcher: " + compiled.error().describe());
      }
      definitions.push_back(HookDefinition{std::move(matcher), std::move(command)});
    }
    hooks[*event] = std::move(definitions);
  }
  return HookConfig(std::move(hooks));
}

std::optional<JSONValue> HookConfig::join(const std::vector<JSONValue>& layers) {
  JSONObject result;
  // Elements already taken, per event key and as JSON text. The sets outlive a single layer, so
  // repeats are caught across layers as well as within one: ["a","b"] followed by ["b","c"] gives
  // ["a","b","c"].
  std::map<std::string, std::set<std::string>> seen;
  for (const JSONValue& layer : layers) {
    const JSONObject* object = layer.asObject();
    if (object == nullptr) return std::nullopt;
    for (const auto& [key, value] : *object) {
      const JSONArray* incoming = value.asArray();
      if (incoming == nullptr) {
        result[key] = value;
        continue;
      }
      JSONArray merged;
      // Starting from the list built so far puts the hooks of earlier layers first, and that is
      // the order they run in.
      if (auto it = result.find(key); it != result.end() && it->second.isArray()) merged = *it->second.asArray();
      auto& keySeen = seen[key];
      for (const JSONValue& element : *incoming) {
        if (keySeen.insert(element.jsonString()).second) merged.push_back(element);
      }
      result[key] = JSONValue(std::move(merged));
    }
  }
  return JSONValue(std::move(result));
}

// An unset `trust` counts as yes for the project and local layers, so a caller that wants the
// folder checked must pass one.
bool HookConfig::layerUsable(HookLayer layer, const std::string& folder, const TrustCheck& trust) {
  if (layer == HookLayer::managed || layer == HookLayer::user) return true;
  return !trust || trust(folder);
}

}  // namespace quv
