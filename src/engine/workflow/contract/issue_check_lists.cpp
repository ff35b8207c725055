/*
 * Builds lists whose order does not depend on the order of the input, so that the same set of
 * faults gives the same finding code. Strings and other values are gathered apart, since the first
 * are compared by text and the second by JSON value.
 */
#include "engine/workflow/contract/issue_check_lists.h"

#include <algorithm>

#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow::IssueCheck {

// std::string orders by its bytes taken as unsigned, which for UTF-8 is the order of code points.
std::vector<std::string> sortedMissing(const JObject& object, std::span<const std::string_view> required) {
  std::vector<std::string> out;
  for (std::string_view key : required) {
    if (!object.has(key)) out.emplace_back(key);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// With no id known, the values "b", 1, "a", true, "b" give "a,b,1": the second "b" is dropped,
// true equals the 1 already seen, and strings come before the rest.
std::string unknownIDs(const JArray& values, const WorkflowTaxonomy::IDSet& known) {
  std::vector<std::string> strings;
  std::vector<const JV*> others;
  for (const JV& value : values) {
    if (const std::string* text = value.string()) {
      if (!known.contains(*text) && std::find(strings.begin(), strings.end(), *text) == strings.end()) {
        strings.push_back(*text);
      }
    } else if (std::none_of(others.begin(), others.end(),
                            [&](const JV* seen) { return JSONV::equal(*seen, value); })) {
      // Of equal values the first one met is kept, and its repr is the text shown.
      others.push_back(&value);
    }
  }
  std::vector<std::string> texts;
  texts.reserve(others.size());
  for (const JV* value : others) texts.push_back(JSONV::repr(*value));
  std::sort(strings.begin(), strings.end());
  std::sort(texts.begin(), texts.end());
  std::string out;
  bool first = true;  // an unknown empty string still takes its place in the list
  for (const auto* group : {&strings, &texts}) {
    for (const std::string& text : *group) {
      if (!first) out += ',';
      out += text;
      first = false;
    }
  }
  return out;
}

}  // namespace quv::workflow::IssueCheck
