/*
 * Holds the tables of states, steps, transactions and dispositions, and the small queries the
 * rules use on them. The queries take raw JSON values and treat a wrong type as "no", so callers
 * need not test the type first. Each table is a function-local static, built on its first call and
 * handed out by const reference, so references and pointers into it stay valid while the program
 * runs.
 */
#include "engine/workflow/lifecycle/lifecycle_states.h"

#include <algorithm>

#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow::Lifecycle {
namespace {

// The pointer leads into the static table, so it may be kept; null means that the name is not
// listed.
const std::pair<std::string, bool>* findTransaction(std::string_view name) {
  const auto& all = transactions();
  const auto it = std::ranges::find(all, name, &std::pair<std::string, bool>::first);
  return it == all.end() ? nullptr : &*it;
}

}  // namespace

const std::set<std::string, std::less<>>& terminal() {
  static const std::set<std::string, std::less<>> states{"done", "cancelled"};
  return states;
}

// A blocked issue has no successor here although it is not terminal: it leaves that state through
// another transaction, such as resume, not a state-transition. The transparent comparison lets
// next search with a string view without building a string.
const std::map<std::string, std::vector<std::string>, std::less<>>& allowed() {
  static const std::map<std::string, std::vector<std::string>, std::less<>> steps{
      {"draft", {"triage", "blocked", "cancelled"}},
      {"triage", {"draft", "ready", "blocked", "cancelled"}},
      {"ready", {"triage", "planned", "blocked", "cancelled"}},
      {"planned", {"ready", "in-progress", "blocked", "cancelled"}},
      {"in-progress", {"planned", "review", "blocked", "cancelled"}},
      {"review", {"in-progress", "verification", "blocked", "cancelled"}},
      {"verification", {"review", "approval", "blocked", "cancelled"}},
      {"approval", {"review", "done", "blocked", "cancelled"}},
      {"blocked", {}},
      {"done", {}},
      {"cancelled", {}},
  };
  return steps;
}

// The flag separates two answers: "reopen" is a transaction that is not carried out, while an
// unlisted name is no transaction at all. check reports them with different codes.
const std::vector<std::pair<std::string, bool>>& transactions() {
  static const std::vector<std::pair<std::string, bool>> names{
      {"state-transition", true},
      {"block", true},
      {"resume", true},
      {"close", true},
      {"reopen", false},
      {"split", false},
      {"consolidation", false},
      {"parent-roll-up", false},
      {"completion-reconciliation", true},
      {"post-close-materialization", false},
      {"origin-reconciliation", true},
  };
  return names;
}

const std::set<std::string, std::less<>>& dispositions() {
  static const std::set<std::string, std::less<>> names{"completed", "cancelled", "duplicate", "superseded",
                                                        "not-planned"};
  return names;
}

const std::set<std::string, std::less<>>& humanDispositions() {
  static const std::set<std::string, std::less<>> names{"approved", "rejected", "pending"};
  return names;
}

// An unknown text and a state without successors both give an empty list, so the result cannot
// tell them apart.
std::vector<std::string> next(std::string_view state) {
  const auto& steps = allowed();
  const auto it = steps.find(state);
  return it == steps.end() ? std::vector<std::string>() : it->second;
}

std::string issueID(std::int64_t number) { return "#" + std::to_string(number); }

bool isKnownState(const JV& v) {
  const std::string* s = v.string();
  return s != nullptr && std::ranges::find(workflowStates, std::string_view(*s)) != workflowStates.end();
}

bool isActiveState(const JV& v) {
  // isKnownState must come first: it proves that the value is a string, which the two dereferences
  // after it need. Eight of the eleven states pass.
  return isKnownState(v) && !terminal().contains(*v.string()) && *v.string() != "blocked";
}

const JV& member(const JObject& object, std::string_view key) {
  // A static null gives the returned reference something lasting to point to when the key is
  // absent. A found member lives only as long as its object.
  static const JV null;
  const JV* value = object[key];
  return value != nullptr ? *value : null;
}

const JV& member(const JV& object, std::string_view key) {
  static const JV null;
  const JObject* o = object.object();
  // Because a value that is no object reads as null, calls can be nested for a path without a test
  // at each level.
  return o != nullptr ? member(*o, key) : null;
}

bool isString(const JV& v, std::string_view text) {
  const std::string* s = v.string();
  return s != nullptr && *s == text;
}

std::string detail(const JV& v) {
  const std::string* s = v.string();
  return s != nullptr ? *s : JSONV::repr(v);
}

bool isTransaction(std::string_view name) { return findTransaction(name) != nullptr; }

bool isCarriedOut(std::string_view name) {
  const auto* found = findTransaction(name);
  return found != nullptr && found->second;
}

}  // namespace quv::workflow::Lifecycle
