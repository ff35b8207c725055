/*
 * Builds the explanation for an address that reached nobody. DispatchAddressHint::text gathers the
 * names found in the session rows, lets the address kind choose a helper that describes the fault,
 * and then adds who can be reached. The helpers return an empty line when they recognise no fault,
 * and the caller relies on that to leave the lead out. Names and ids are quoted with goQuote
 * before they enter the text.
 */
#include "engine/dispatch/e2e_hint.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "engine/base/go_quote.h"
#include "engine/base/text.h"
#include "engine/dispatch/e2e_hint_texts.h"
#include "engine/json/json_members.h"

namespace quv {

namespace {

// Upper limit on the names quoted per list; quoteList gives the rest as a number.
constexpr std::size_t listedNames = 12;

// A value made up of space separators alone comes out empty, so the callers' empty() tests treat
// it like a field left blank.
std::string trimmed(const JSONValue& object, std::string_view key) {
  return std::string(text::trim(json_members::stringOrEmpty(object, key), text::TrimSet::spaceSeparators));
}

// A linear search, because activeNames calls it while the lists are still unsorted.
bool contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Prefers what the sender wrote, then the first known name, then a placeholder. Callers that have
// no suitable list pass an empty one to go straight to the placeholder.
std::string example(const std::string& value, const std::vector<std::string>& list) {
  if (!value.empty()) return value;
  if (!list.empty()) return list.front();
  return std::string(hint_texts::someName);
}

std::string quoteList(const std::vector<std::string>& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size() && i < listedNames; ++i) {
    if (i > 0) out += hint_texts::nameGlue;
    out += text::goQuote(list[i]);
  }
  // With 14 names, 12 are quoted and the tail carries 14 - 12 = 2; with exactly 12 there is no
  // tail.
  if (list.size() > listedNames) {
    out += hint_texts::more;
    out += std::to_string(list.size() - listedNames);
    out += hint_texts::moreTail;
  }
  return out;
}

// Agent and workspace names of every other session, each once, in scalar-value order (the byte order of
// UTF-8).
void activeNames(const std::vector<JSONValue>& rows, std::vector<std::string>& agents,
                 std::vector<std::string>& workspaces) {
  for (const JSONValue& row : rows) {
    if (!row.isObject()) continue;
    // Skips the row marked as the sender's own session; a row without that mark counts as another
    // session.
    if (json_members::boolMember(row, "self") == true) continue;
    const std::string_view agent = json_members::stringOrEmpty(row, "agent");
    if (!agent.empty() && !contains(agents, agent)) agents.emplace_back(agent);
    const std::string_view workspace = json_members::stringOrEmpty(row, "workspace");
    if (!workspace.empty() && !contains(workspaces, workspace)) workspaces.emplace_back(workspace);
  }
  // Sorting makes the text independent of row order and makes the example name, taken from the
  // front, predictable.
  std::sort(agents.begin(), agents.end());
  std::sort(workspaces.begin(), workspaces.end());
}

// The client kind of the first listed session with that id, for the example of a session address.
std::string clientKindOf(const std::vector<JSONValue>& rows, std::string_view sessionID) {
  for (const JSONValue& row : rows) {
    if (!row.isObject()) continue;
    const std::string* id = json_members::string(row, "session_id");
    if (!id || *id != sessionID) continue;
    const std::string_view kind = json_members::stringOrEmpty(row, "client_kind");
    // The first row with the id decides: if its kind is empty the placeholder is returned and
    // later rows are not consulted.
    return kind.empty() ? std::string(hint_texts::someClientKind) : std::string(kind);
  }
  return std::string(hint_texts::someClientKind);
}

// The line that names the fault of an address of one of the name kinds ("agent" or "workspace").
std::string nameLine(const JSONValue& to, std::string_view field, std::initializer_list<std::string_view> fallbacks,
                     const std::vector<std::string>& own, const std::vector<std::string>& other,
                     std::string_view isOther, std::string_view fieldRule) {
  const std::string given = trimmed(to, field);
  if (!given.empty()) {
    // A filled field is a recognisable fault only when the name belongs solely to the other kind.
    // For an agent address naming "api", that means "api" is a workspace and no agent; a name in
    // both lists or in neither gives no line.
    if (!contains(other, given) || contains(own, given)) return {};
    // The name appears twice, first as the subject of the sentence and then as the value in the
    // corrected JSON.
    return text::goQuote(given) + std::string(isOther) + text::goQuote(given) + std::string(hint_texts::close);
  }
  std::string name;
  // The right field is empty, so the name may sit in a wrong one. With kind "agent" and only
  // "name":"bob" filled, the example shows "bob". If no fallback is filled, example() takes over
  // with the active names.
  for (const std::string_view fallback : fallbacks) {
    name = trimmed(to, fallback);
    if (!name.empty()) break;
  }
  return std::string(fieldRule) + text::goQuote(example(name, own)) + std::string(hint_texts::close);
}

std::string sessionLine(const JSONValue& to, const std::vector<JSONValue>& rows) {
  const std::string sessionID = trimmed(to, "session_id");
  const std::string clientKind = trimmed(to, "client_kind");
  // With both fields present the shape is right, so the session is simply not active and there is
  // nothing to correct.
  if (!sessionID.empty() && !clientKind.empty()) return {};
  std::string kind(hint_texts::someClientKind);
  // The rows are searched only when the id is known and the client kind is the missing part.
  if (clientKind.empty() && !sessionID.empty() && !rows.empty()) kind = clientKindOf(rows, sessionID);
  return std::string(hint_texts::sessionFields) + text::goQuote(kind) + std::string(hint_texts::sessionIDField) +
         text::goQuote(example(sessionID, {})) + std::string(hint_texts::close);
}

std::string memberLine(const JSONValue& to, const std::vector<Workgroup>& groups) {
  const std::string alias = trimmed(to, "alias");
  if (!trimmed(to, "workgroup_id").empty()) return {};
  std::string group(hint_texts::someWorkgroup);
  if (!alias.empty()) {
    for (const Workgroup& candidate : groups) {
      for (const WorkgroupMember& member : candidate.members) {
        // The sender's own membership is skipped, since the alias is meant to name someone else in
        // the group.
        if (!member.isSelf && member.alias == alias) {
          group = candidate.id;
          break;
        }
      }
    }
  }
  return std::string(hint_texts::memberFields) + text::goQuote(group) + std::string(hint_texts::aliasField) +
         text::goQuote(example(alias, {})) + std::string(hint_texts::close);
}

}  // namespace

std::string DispatchAddressHint::text(const std::vector<JSONValue>& rows, const std::vector<Workgroup>& groups,
                                      const JSONValue& to) {
  std::vector<std::string> agents;
  std::vector<std::string> workspaces;
  // Must run before the kind is examined: the lists decide the fault in nameLine and are printed
  // again at the end.
  activeNames(rows, agents, workspaces);

  const std::string kind = trimmed(to, "kind");
  std::string line;
  if (kind == "agent") {
    line = nameLine(to, "agent", {"workspace", "name", "alias"}, agents, workspaces, hint_texts::agentIsWorkspace,
                    hint_texts::agentField);
  } else if (kind == "workspace") {
    // The two lists swap roles compared with the agent case: own names first, then those of the
    // other kind.
    line = nameLine(to, "workspace", {"agent", "name"}, workspaces, agents, hint_texts::workspaceIsAgent,
                    hint_texts::workspaceField);
  } else if (kind == "session") {
    line = sessionLine(to, rows);
  } else if (kind == "workgroup_member") {
    line = memberLine(to, groups);
  }

  // An unknown kind or an unrecognised fault leaves the line empty, and then the lead is dropped
  // with it.
  std::string out = line.empty() ? std::string() : std::string(hint_texts::lead) + line;
  // Group addresses stop here because agent and workspace names are no help to them. This is the
  // one path that can return an empty text.
  if (Workgroup::isGroupAddress(to)) return out;

  std::vector<std::string> items;
  if (!agents.empty()) items.push_back(std::string(hint_texts::agentItem) + quoteList(agents));
  if (!workspaces.empty()) items.push_back(std::string(hint_texts::workspaceItem) + quoteList(workspaces));
  // Follows the fault line if there is one, so the sender may get both the correction and the news
  // that nobody is active.
  if (items.empty()) return out + std::string(hint_texts::nobody);
  out += hint_texts::reachable;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += hint_texts::itemGlue;
    out += items[i];
  }
  return out;
}

}  // namespace quv
