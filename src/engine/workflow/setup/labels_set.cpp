// The desired label set and its comparison with GitLab's labels, and the texts of the labels action.
#include <algorithm>
#include <map>
#include <set>

#include "engine/base/text.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/setup/setup_labels.h"

namespace quv::workflow::WorkflowSetupLabels {
namespace {

// Every name comparison in desired, missing and plan goes through this, so "Type::Bug" and
// "type::bug" count as one label.
std::string folded(std::string_view name) { return text::lowercased(name); }

// The id of one taxonomy entry: an object's "id" text, or the entry itself when it is a text.
std::string entryID(const JV& entry) {
  if (const std::string* id = entry.string()) return *id;
  if (const JObject* object = entry.object()) {
    if (const JV* id = (*object)["id"]; id != nullptr && id->string() != nullptr) return *id->string();
  }
  // An entry of another kind, or an object whose "id" is not text, ends here. desired treats the
  // empty text as an error, so such an entry stops the whole set.
  return {};
}

WorkflowError message(std::string text) { return WorkflowError::message(std::move(text)); }

}  // namespace

std::string_view rawText(State state) {
  switch (state) {
    case State::create:
      return "create";
    case State::exists:
      return "exists";
    case State::differs:
      return "differs";
  }
  // Reached only by a value outside the three enumerators, since the switch returns for each of
  // them.
  return "create";
}

std::optional<State> stateFromText(std::string_view text) {
  // Matching against rawText keeps both directions on one spelling. A new state has to be added to
  // this list by hand, or its text will not be read back.
  for (State state : {State::create, State::exists, State::differs}) {
    if (rawText(state) == text) return state;
  }
  return std::nullopt;
}

// The order of the result is fixed: agent labels in byte order of their ids, the validation label,
// then the taxonomy families in the order of namespaces. The first error drops the whole list, so
// a caller gets a full set or none. agentIDs is taken by value, so the sort leaves the caller's
// list alone.
std::expected<std::vector<Label>, WorkflowError> desired(const JObject& taxonomy, std::vector<std::string> agentIDs) {
  std::ranges::sort(agentIDs);  // std::string compares its bytes as unsigned chars
  std::vector<Label> out;
  for (const std::string& id : agentIDs) out.push_back({"agent::" + id, std::string(ownerColor), "agent: " + id});
  out.push_back({std::string(validationName), std::string(validationColor), "validation: passed"});
  for (const Namespace& family : namespaces) {
    const std::string key(family.key);
    const JV* member = taxonomy[key];
    const JArray* entries = member == nullptr ? nullptr : member->array();
    // An absent key, a member that is not an array and an empty array are refused alike.
    if (entries == nullptr || entries->empty()) return std::unexpected(message("분류학 " + key + " 목록이 없거나 비어 있다"));
    for (const JV& entry : *entries) {
      const std::string id = entryID(entry);
      if (id.empty()) return std::unexpected(message("분류학 " + key + "에 id가 없는 항목이 있다"));
      const std::string prefix(family.prefix);
      // The name joins with "::" and the description with ": ", so prefix "type" and id "bug"
      // would give "type::bug" and "type: bug".
      out.push_back({prefix + "::" + id, std::string(family.color), prefix + ": " + id});
    }
  }
  // This runs over the finished list, so it catches clashes within a family, between families and
  // with the agent labels. missing and plan look labels up by folded name, and two clashing labels
  // would both match the same existing one.
  std::set<std::string> seen;
  for (const Label& label : out) {
    if (!seen.insert(folded(label.name)).second) return std::unexpected(message("라벨 이름이 겹친다: " + label.name));
  }
  return out;
}

// Compares names alone; a label whose color or description differs still counts as present. The
// result keeps the order of desired.
std::vector<std::string> missing(const std::vector<Label>& desired, const std::vector<Existing>& existing) {
  std::set<std::string> have;
  for (const Existing& label : existing) have.insert(folded(label.name));
  std::vector<std::string> out;
  for (const Label& label : desired) {
    if (!have.contains(folded(label.name))) out.push_back(label.name);
  }
  return out;
}

// Gives one item per desired label, in the same order. Existing labels that nobody asked for do
// not appear in the plan.
std::vector<Item> plan(const std::vector<Label>& desired, const std::vector<Existing>& existing) {
  // The pointers lead into existing, which must stay unchanged while this map is in use. If two
  // existing names fold to the same key, the later one wins.
  std::map<std::string, const Existing*> byName;
  for (const Existing& label : existing) byName[folded(label.name)] = &label;
  std::vector<Item> out;
  for (const Label& label : desired) {
    const auto found = byName.find(folded(label.name));
    if (found == byName.end()) {
      out.push_back({label, State::create, ""});
      continue;
    }
    const Existing& have = *found->second;
    std::vector<std::string> differences;
    // The lookup already matched the folded names, so what differs here is letter case.
    if (have.name != label.name) differences.push_back("이름 " + JSchema::goQuote(have.name));
    // Hex colors are compared without regard to case: "#FF0000" equals "#ff0000".
    if (folded(have.color) != folded(label.color)) differences.push_back("색 " + have.color);
    // Just the existing side is trimmed, so a stray line feed at the end of GitLab's text is not
    // reported as a difference.
    const std::string_view description = text::trim(have.description, text::TrimSet::whitespacesAndNewlines);
    if (description != label.description) differences.push_back("설명 " + JSchema::goQuote(description));
    std::string detail;
    for (const std::string& part : differences) detail += (detail.empty() ? "" : ", ") + part;
    out.push_back({label, differences.empty() ? State::exists : State::differs, detail});
  }
  return out;
}

// The totals come from report and the groups from items, so both must describe the same plan.
std::string preview(const std::vector<Item>& items, const Report& report) {
  std::string out = "라벨 계획: 만들 것 " + std::to_string(report.create) + " · 이미 있음 " +
                    std::to_string(report.exists) + " · 있지만 색/설명이 다름 " + std::to_string(report.differs) +
                    "(그대로 둠)\n";
  std::vector<std::pair<std::string, int>> groups;
  for (const Item& item : items) {
    if (item.state != State::create) continue;
    const std::string& name = item.label.name;
    const std::size_t cut = name.find("::");
    // "type::bug" is counted under "type::", while a name without "::" forms a group of its own.
    // The + 2 keeps the two colons in the key.
    const std::string key = cut == std::string::npos ? name : name.substr(0, cut + 2);
    // A linear search over a vector keeps the groups in the order they first appear, which a map
    // would not.
    auto group = std::ranges::find(groups, key, &std::pair<std::string, int>::first);
    if (group == groups.end()) {
      groups.emplace_back(key, 1);
    } else {
      ++group->second;
    }
  }
  for (const auto& [key, count] : groups) {
    std::string padded = key;
    // Width is counted in Unicode scalars, not bytes, so non-ASCII keys are not padded short.
    // "agent::" has 7 and gets 5 spaces; a key of 12 or more gets none.
    const std::size_t width = text::scalarCount(key);
    if (width < 12) padded.append(12 - width, ' ');
    out += "  만들 " + padded + " " + std::to_string(count) + "개\n";
  }
  for (const std::string& entry : report.differ) out += "  그대로 둠: " + entry + "\n";
  return out;
}

// The text claims that the labels were created and read back. Nothing here checks that, so it
// belongs after both steps have succeeded.
std::string comment(std::string_view agentID, const Report& report) {
  std::string out = "quv workflow setup labels (에이전트 ID " + std::string(agentID) + "): 라벨 " +
                    std::to_string(report.created.size()) + "개를 만들고 다시 읽어 확인했다. 이미 있던 것 " +
                    std::to_string(report.exists + report.differs) + "개";
  if (!report.differ.empty()) out += "(그중 " + std::to_string(report.differ.size()) + "개는 색/설명이 달라 그대로 둠)";
  out += ".\n\n만든 라벨:\n";
  for (const std::string& name : report.created) out += "- `" + name + "`\n";
  return out;
}

}  // namespace quv::workflow::WorkflowSetupLabels
