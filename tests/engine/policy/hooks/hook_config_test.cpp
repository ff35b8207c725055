/*
 * Checks how hook settings are read from JSON, merged across layers and limited by folder trust.
 * Parse cases run a JSON text through parseJSON into HookConfig::parse and compare either the
 * hooks listed for an event or, through errorOf, one exact message. Join cases work on raw JSON
 * values before any parsing, so they compare serialized text. The tests share no state, and the
 * error wording is part of what they pin.
 */
#include "engine/policy/hooks/hook_config.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

JSONValue parseJSON(std::string_view text) {
  auto v = JSONValue::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(JSONValue());
}

// Gives a marker text when parsing succeeds, so a case that expected an error shows up as a plain
// mismatch instead of reading an error that is not there.
std::string errorOf(std::string_view text) {
  auto config = HookConfig::parse(parseJSON(text));
  return config ? std::string("(parsed)") : config.error().message;
}

// An absent value, a JSON null, an empty object and an event with an empty list all count as no
// hooks and are not errors.
TEST(HookConfigParse, EmptyForms) {
  for (const std::optional<JSONValue>& value :
       {std::optional<JSONValue>(), std::optional<JSONValue>(JSONValue()), std::optional<JSONValue>(JSONObject{}),
        std::optional<JSONValue>(parseJSON(R"({"Stop":[]})"))}) {
    auto config = HookConfig::parse(value);
    ASSERT_TRUE(config.has_value());
    EXPECT_TRUE(config->isEmpty());
    EXPECT_TRUE(config->list(HookEvent::stop).empty());
  }
}

TEST(HookConfigParse, KeepsHooksInConfiguredOrder) {
  auto config = HookConfig::parse(parseJSON(R"({
    "PreToolUse": [{"matcher": "^Bash$", "command": "a", "type": "ignored"}, {"command": "b", "matcher": 7}],
    "Stop": [{"matcher": "(", "command": "c"}]})"));
  ASSERT_TRUE(config.has_value()) << config.error().message;
  // The number 7 given as a matcher is read as an empty matcher and does not fail the parse. The
  // extra "type" key is dropped.
  EXPECT_EQ(config->list(HookEvent::preToolUse),
            (std::vector<HookDefinition>{{"^Bash$", "a"}, {"", "b"}}));
  EXPECT_EQ(config->list(HookEvent::stop), (std::vector<HookDefinition>{{"(", "c"}}))
      << "a non-tool event's matcher is never compiled";
  EXPECT_TRUE(config->list(HookEvent::postToolUse).empty());
}

TEST(HookConfigParse, ErrorMessages) {
  const std::string nested =
      "hooks: hooks.PreToolUse[0] has no command \u2014 the Claude Code form ({\"matcher\": ..., \"hooks\": "
      "[{\"type\": \"command\", \"command\": ...}]}) is not read; write each hook as {\"matcher\": \"Bash\", "
      "\"command\": \"...\"}";
  const std::string unknown =
      " (want one of PreToolUse, PostToolUse, UserPromptSubmit, Notification, Stop, SubagentStop, SessionStart, "
      "PreCompact)";
  struct Case {
    std::string value;
    std::string message;
  };
  // Unknown event names are refused even when the other entries are fine, and names are
  // case-sensitive: "preToolUse" is not "PreToolUse". Where Stop is malformed as well, the unknown
  // Abc is the error reported. Indexes in messages count from 0, so the bad second entry is [1].
  // The longer hint appears only for an entry that carries a nested "hooks" list.
  const std::vector<Case> cases = {
      {R"([1])", "hooks: \"hooks\" must be an object keyed by event name"},
      {R"("x")", "hooks: \"hooks\" must be an object keyed by event name"},
      {R"({"preToolUse": []})", "hooks: unknown event \"preToolUse\"" + unknown},
      {R"({"Stop": [], "Bogus": []})", "hooks: unknown event \"Bogus\"" + unknown},
      {R"({"Stop": 1, "Abc": 2})", "hooks: unknown event \"Abc\"" + unknown},
      {R"({"PreToolUse": {"command": "x"}})", "hooks: hooks.PreToolUse must be a list of hook objects"},
      {R"({"PreToolUse": [{"command": "x"}, "y"]})", "hooks: hooks.PreToolUse[1] must be an object"},
      {R"({"PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "x"}]}]})", nested},
      {R"({"PreToolUse": [{"matcher": "Bash"}]})", "hooks: hooks.PreToolUse[0] has no command"},
      {R"({"Stop": [{"command": 5}]})", "hooks: hooks.Stop[0] has no command"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.value), c.message) << c.value;
}

// One bad pattern fails the whole configuration, even though the hook before it is valid. The
// message names the entry by index and gives the offset within the pattern: "(" is one character
// long, so the missing parenthesis is noticed at offset 1.
TEST(HookConfigParse, AMalformedMatcherIsRefusedWithTheRegexError) {
  const std::string message = errorOf(R"({"PreToolUse": [{"command": "ok"}, {"matcher": "(", "command": "x"}]})");
  EXPECT_EQ(message, "hooks: hooks.PreToolUse[1] matcher: U_REGEX_MISMATCHED_PAREN at offset 1");
}

TEST(HookConfigJoin, LayersCombine) {
  const std::string a = R"({"command":"a","matcher":"Bash"})";
  const std::string aReordered = R"({"matcher":"Bash","command":"a"})";
  const std::string b = R"({"command":"b"})";
  struct Case {
    std::vector<std::string> layers;
    std::optional<std::string> joined;
  };
  // Layers append per event, and a hook equal to an earlier one is dropped even if its keys are in
  // another order: a, then a reordered and b, gives a and b. A value that is not a list replaces
  // the earlier list and stays in the result. A layer that is not an object makes the whole join
  // empty. Expected texts have sorted keys, so PreToolUse comes before Stop although its layer
  // came later.
  const std::vector<Case> cases = {
      {{R"({"Stop":[)" + a + "]}", R"({"Stop":[)" + aReordered + "," + b + "]}"},
       R"({"Stop":[)" + a + "," + b + "]}"},
      {{R"({"Stop":[)" + a + "]}", R"({"Stop":1})"}, R"({"Stop":1})"},
      {{R"({"Stop":[)" + a + "]}", R"({"PreToolUse":[)" + b + "]}"},
       R"({"PreToolUse":[)" + b + R"(],"Stop":[)" + a + "]}"},
      {{R"({"Stop":[)" + a + "]}", "[]"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<JSONValue> layers;
    for (const auto& l : c.layers) layers.push_back(parseJSON(l));
    auto joined = HookConfig::join(layers);
    ASSERT_EQ(joined.has_value(), c.joined.has_value());
    if (joined) {
      EXPECT_EQ(joined->jsonString(), *c.joined);
    }
  }
}

// User and managed layers are usable without a trusted folder, while project and local ones depend
// on the check. An empty TrustCheck must not be called; it counts as trusting the folder.
TEST(HookConfigTrust, AProjectsOwnLayersNeedATrustedFolder) {
  TrustCheck nothingTrusted = [](const std::string&) { return false; };
  EXPECT_TRUE(HookConfig::layerUsable(HookLayer::user, "/p", nothingTrusted));
  EXPECT_TRUE(HookConfig::layerUsable(HookLayer::managed, "/p", nothingTrusted));
  EXPECT_FALSE(HookConfig::layerUsable(HookLayer::project, "/p", nothingTrusted));
  EXPECT_FALSE(HookConfig::layerUsable(HookLayer::local, "/p", nothingTrusted));
  EXPECT_TRUE(HookConfig::layerUsable(HookLayer::project, "/p", {})) << "no trust test yet: every folder";
}

}  // namespace
}  // namespace quv
