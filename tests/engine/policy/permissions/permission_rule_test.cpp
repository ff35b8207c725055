/*
 * Pins the text and JSON forms of permission rules, rule lists, modes and decisions, so that a
 * changed spelling fails here. Rule texts go through parse and come back through description, with
 * blanks around the tool name dropped and the specifier kept as written. Rule lists and modes also
 * make the round trip through JSON. The tests work on literals alone and share no state.
 */
#include "engine/policy/permissions/permission_rule.h"

#include <gtest/gtest.h>

#include "engine/policy/permissions/permission_decision.h"
#include "engine/policy/permissions/permission_mode.h"

namespace quv {
namespace {

TEST(PermissionRule, ParsesToolAndSpecifier) {
  struct Case {
    std::string text;
    std::string tool;
    std::optional<std::string> specifier;
    std::string description;
  };
  // The specifier runs from the first "(" to the ")" that ends the trimmed text, so "Read(a)b)"
  // gives "a)b" and "Bash((x))" gives "(x)".
  const Case cases[] = {
      {"Bash", "Bash", std::nullopt, "Bash"},
      {" Bash ", "Bash", std::nullopt, "Bash"},
      {"\tRead\t", "Read", std::nullopt, "Read"},
      {"Bash(git status:*)", "Bash", "git status:*", "Bash(git status:*)"},
      {"Read ( src/** )", "Read", " src/** ", "Read( src/** )"},
      {"Read(a)b)", "Read", "a)b", "Read(a)b)"},
      {"Bash()", "Bash", "", "Bash()"},
      {"Read ( a )", "Read", " a ", "Read( a )"},
      {"mcp__files", "mcp__files", std::nullopt, "mcp__files"},
      {"WebFetch(domain:example.com)", "WebFetch", "domain:example.com", "WebFetch(domain:example.com)"},
      {"Bash((x))", "Bash", "(x)", "Bash((x))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto rule = PermissionRule::parse(c.text);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->tool, c.tool);
    EXPECT_EQ(rule->specifier, c.specifier);
    EXPECT_EQ(rule->description(), c.description);
  }
  // Empty parentheses give a specifier that is present but empty, while a bare tool name gives
  // none; the two must not compare equal.
  EXPECT_NE(*PermissionRule::parse("Bash()"), *PermissionRule::parse("Bash"));
}

TEST(PermissionRule, MalformedRulesCarryTheTextAsGiven) {
  for (std::string text : {"", "  ", "\t", "Bash(ls", "(ls)", " (ls) ", "Bash(ls) x", "("}) {
    SCOPED_TRACE(text);
    auto rule = PermissionRule::parse(text);
    ASSERT_FALSE(rule.has_value());
    // The error keeps the input untrimmed: " (ls) " comes back with both outer blanks, although
    // parse ignores such blanks around a valid rule.
    EXPECT_EQ(rule.error().text, text);
    EXPECT_EQ(rule.error().describe(), "잘못된 권한 규칙입니다: \"" + text + "\" (도구 이름, 또는 도구(대상) 꼴)");
  }
  EXPECT_EQ(PermissionRule::parse("  ").error().describe(),
            "잘못된 권한 규칙입니다: \"  \" (도구 이름, 또는 도구(대상) 꼴)");
}

TEST(PermissionRule, ParseRulesStopsAtTheFirstBadText) {
  // "(y)" is malformed too, but the error names the earlier "Read(x".
  auto rules = parseRules({"Bash", "Read(x", "(y)"});
  ASSERT_FALSE(rules.has_value());
  EXPECT_EQ(rules.error().text, "Read(x");
  EXPECT_EQ(parseRules({"Bash", "Read(x)"})->size(), 2u);
}

TEST(PermissionRules, JSONNeedsAllThreeListsOfStrings) {
  PermissionRules rules{{"Bash(ls:*)"}, {}, {"Read(secret/**)"}};
  // An empty list is still written, as []. The raw string needs its own delimiter because the JSON
  // contains a ")" followed by a quote, which would end a plain one.
  EXPECT_EQ(rules.toJSON().jsonString(), R"j({"allow":["Bash(ls:*)"],"ask":[],"deny":["Read(secret/**)"]})j");
  EXPECT_EQ(PermissionRules::fromJSON(rules.toJSON()), rules);
  // In order: a missing list, a string in place of a list, a number inside a list, a null list,
  // and an array in place of the object.
  for (const char* text : {R"({"allow":[],"ask":[]})", R"({"allow":[],"ask":[],"deny":"x"})",
                           R"({"allow":[1],"ask":[],"deny":[]})", R"({"allow":null,"ask":[],"deny":[]})", "[]"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(PermissionRules::fromJSON(*JSONValue::parse(text)).has_value());
  }
}

TEST(PermissionMode, RawTextsAreExact) {
  const std::pair<PermissionMode, const char*> modes[] = {{PermissionMode::defaultMode, "default"},
                                                          {PermissionMode::acceptEdits, "acceptEdits"},
                                                          {PermissionMode::plan, "plan"},
                                                          {PermissionMode::autoMode, "auto"},
                                                          {PermissionMode::bypassPermissions, "bypassPermissions"}};
  // allCases is compared by index, so the order of the table counts; a mode added to the enum
  // needs a row here and a higher bound than 5.
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(permission_mode::allCases[i], modes[i].first);
    EXPECT_EQ(permission_mode::rawValue(modes[i].first), modes[i].second);
    EXPECT_EQ(permission_mode::fromRaw(modes[i].second), modes[i].first);
    EXPECT_EQ(permission_mode::fromJSON(permission_mode::toJSON(modes[i].first)), modes[i].first);
  }
  // Unlike the rule parser, the mode parser neither trims nor accepts another letter case.
  for (const char* text : {"Default", "bypass", "AUTO", "", " plan"}) EXPECT_FALSE(permission_mode::fromRaw(text));
  EXPECT_FALSE(permission_mode::fromJSON(JSONValue(1)).has_value());
  EXPECT_FALSE(permission_mode::fromJSON(JSONValue("Plan")).has_value());
}

TEST(PermissionDecision, RawTextsOfKindsAndSources) {
  using S = PermissionDecision::Source;
  // Four texts differ from their enumerators (protected, private, default, run-allowed), so the
  // text cannot be derived from the enumerator's name.
  const std::pair<S, const char*> sources[] = {
      {S::rule, "rule"},   {S::protectedPath, "protected"}, {S::plant, "plant"},
      {S::privateAddress, "private"}, {S::mode, "mode"},   {S::session, "session"},
      {S::defaultSource, "default"},  {S::hook, "hook"},   {S::runAllowed, "run-allowed"}};
  for (const auto& [source, text] : sources) {
    EXPECT_EQ(permission_decision::rawValue(source), text);
    EXPECT_EQ(permission_decision::sourceFromRaw(text), source);
  }
  EXPECT_FALSE(permission_decision::sourceFromRaw("privateAddress"));
  EXPECT_FALSE(permission_decision::sourceFromRaw("runAllowed"));
  EXPECT_EQ(permission_decision::kindFromRaw("deny"), PermissionDecision::Kind::deny);
  EXPECT_EQ(permission_decision::rawValue(PermissionDecision::Kind::allow), "allow");
  EXPECT_FALSE(permission_decision::kindFromRaw("Allow"));
}

}  // namespace
}  // namespace quv
