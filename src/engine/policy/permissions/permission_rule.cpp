/*
 * Parses permission rules from text, writes them back, and reads and writes the three rule lists
 * as JSON. The lists in PermissionRules stay unparsed text: fromJSON checks that they are lists of
 * strings, and a wrongly formed rule shows up only when parseRules runs over a list. Failures come
 * back as values and not as exceptions, with the offending rule text or the key in them.
 */
#include "engine/policy/permissions/permission_rule.h"

#include "engine/base/text.h"

namespace quv {

std::string PermissionError::describe() const {
  // The message, in Korean, quotes the rule exactly as given and names the two accepted forms: a
  // tool name, or a tool with its target in parentheses.
  return "잘못된 권한 규칙입니다: \"" + text + "\" (도구 이름, 또는 도구(대상) 꼴)";
}

std::expected<PermissionRule, PermissionError> PermissionRule::parse(std::string_view text) {
  // The error carries the untrimmed input and not t, so the user sees the text as it stands in the
  // settings.
  const auto fail = [&] { return std::unexpected(PermissionError{std::string(text)}); };
  const std::string_view t = text::trim(text, text::TrimSet::spaceSeparators);
  if (t.empty()) return fail();
  // The first "(" ends the tool name, and the ")" required at the very end closes the rule.
  // Parentheses inside the specifier are kept: "Edit(a(b))" gives the tool "Edit" and the
  // specifier "a(b)".
  const std::size_t open = t.find('(');
  // No parenthesis means no specifier at all, which is stored as nullopt. "Edit()" is different:
  // it stores an empty string.
  if (open == std::string_view::npos) return PermissionRule{std::string(t), std::nullopt};
  if (t.back() != ')') return fail();
  // Spaces around the tool name are dropped, while the specifier keeps its own, since they may be
  // part of what it has to match.
  const std::string_view tool = text::trim(t.substr(0, open), text::TrimSet::spaceSeparators);
  if (tool.empty()) return fail();
  // The closing ")" may be the "(" itself only when t is "(" alone, which has an empty tool above.
  return PermissionRule{std::string(tool), std::string(t.substr(open + 1, t.size() - open - 2))};
}

std::string PermissionRule::description() const {
  // Keeping "no specifier" apart from an empty one lets the text be parsed back to an equal rule:
  // "Edit" stays "Edit" and "Edit()" stays "Edit()".
  if (!specifier) return tool;
  return tool + "(" + *specifier + ")";
}

// The test for a missing specifier has to come first, because the other two dereference it.
bool PermissionRule::coversWholeTool() const { return !specifier || specifier->empty() || *specifier == "*"; }

namespace {

JSONValue stringArray(const std::vector<std::string>& texts) {
  JSONArray array;
  array.reserve(texts.size());
  for (const auto& text : texts) array.emplace_back(text);
  return JSONValue(std::move(array));
}

// Accepts an empty list but not a missing key. One item that is not a string rejects the whole
// list, so no rule is dropped unnoticed.
std::expected<std::vector<std::string>, std::string> readList(const JSONObject& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::unexpected(std::string("permissions: missing \"") + key + "\"");
  const JSONArray* array = found->second.asArray();
  if (array == nullptr) return std::unexpected(std::string("permissions: \"") + key + "\" must be a list of strings");
  std::vector<std::string> texts;
  texts.reserve(array->size());
  for (const auto& item : *array) {
    const std::string* text = item.asString();
    if (text == nullptr) return std::unexpected(std::string("permissions: \"") + key + "\" must be a list of strings");
    texts.push_back(*text);
  }
  // The texts are copied out of the JSON, so the result does not depend on the value it was read
  // from.
  return texts;
}

}  // namespace

JSONValue PermissionRules::toJSON() const {
  JSONObject object;
  // All three keys are written even when a list is empty, because fromJSON fails if one is
  // missing.
  object.emplace("allow", stringArray(allow));
  object.emplace("ask", stringArray(ask));
  object.emplace("deny", stringArray(deny));
  return JSONValue(std::move(object));
}

std::expected<PermissionRules, std::string> PermissionRules::fromJSON(const JSONValue& value) {
  const JSONObject* object = value.asObject();
  if (object == nullptr) return std::unexpected(std::string("permissions must be an object"));
  PermissionRules rules;
  // Pairs each key with the member it fills, so the three lists share one reading path. The order
  // also decides which error is reported when several lists are wrong. Other keys in the object
  // are not looked at.
  for (auto [key, list] : {std::pair{"allow", &rules.allow}, std::pair{"ask", &rules.ask}, std::pair{"deny", &rules.deny}}) {
    auto texts = readList(*object, key);
    // Returns at the first bad list; the lists already filled in are discarded with the local
    // object, so a caller never gets a partly read set.
    if (!texts) return std::unexpected(texts.error());
    *list = std::move(*texts);
  }
  return rules;
}

std::expected<std::vector<PermissionRule>, PermissionError> parseRules(const std::vector<std::string>& texts) {
  std::vector<PermissionRule> rules;
  rules.reserve(texts.size());
  for (const auto& text : texts) {
    auto rule = PermissionRule::parse(text);
    // One bad text discards the rules parsed before it. The error names that text, so a caller can
    // tell which entry stopped the list.
    if (!rule) return std::unexpected(rule.error());
    rules.push_back(std::move(*rule));
  }
  return rules;
}

}  // namespace quv
