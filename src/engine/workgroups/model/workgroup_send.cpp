// How a WorkgroupSend names its group and its receiver.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/text.h"
#include "engine/workgroups/model/workgroup.h"

namespace quv {

namespace {

std::string_view trimmed(std::string_view text) { return text::trim(text, text::TrimSet::spacesAndTabs); }

JSONValue memberAddress(const Workgroup& group, std::string_view alias) {
  return JSONObject{{"kind", "workgroup_member"}, {"workgroup_id", group.id}, {"alias", alias}};
}

}  // namespace

WorkgroupResult<Workgroup> Workgroup::pickSend(const std::vector<Workgroup>& groups, std::string_view id) {
  if (groups.empty()) return std::unexpected(WorkgroupError{std::string(workgroup_texts::sendInNoGroup)});
  if (groups.size() == 1 && id.empty()) return groups.front();
  for (const Workgroup& group : groups) {
    if (group.id == id) return group;
  }
  std::string text(workgroup_texts::sayWhichGroup);
  bool first = true;
  for (const Workgroup& group : groups) {
    if (!first) text += "; ";
    first = false;
    text += group.id + " (" + group.label() + ")";
  }
  return std::unexpected(WorkgroupError{std::move(text)});
}

WorkgroupResult<JSONValue> Workgroup::address(std::string_view to) const {
  const std::string_view name = trimmed(to);
  const std::string lowered = text::lowercased(name);
  if (name.empty() || lowered == "all") return JSONValue(JSONObject{{"kind", "workgroup"}, {"workgroup_id", id}});
  std::vector<std::string> byRole;
  for (const WorkgroupMember& member : members) {
    if (member.isSelf) continue;
    if (member.alias == name) return memberAddress(*this, member.alias);
    if (!member.persona.empty() && text::lowercased(member.persona) == lowered) byRole.push_back(member.alias);
  }
  if (byRole.size() == 1) return memberAddress(*this, byRole.front());
  if (byRole.empty()) return std::unexpected(WorkgroupError{workgroup_texts::noOtherMember(name, label())});
  return std::unexpected(WorkgroupError{workgroup_texts::severalMembersAre(name, byRole)});
}

bool Workgroup::sameMember(const std::vector<Workgroup>& groups, std::string_view id, std::string_view alias,
                           std::string_view to) {
  std::string persona;
  for (const Workgroup& group : groups) {
    if (group.id != id) continue;
    for (const WorkgroupMember& member : group.members) {
      if (member.alias == alias) {
        persona = member.persona;
        break;
      }
    }
    break;
  }
  const std::string aliasLowered = text::lowercased(alias);
  const std::string personaLowered = text::lowercased(persona);
  static constexpr std::string_view separators = " \t()[],:;/";
  bool any = false;
  std::size_t start = 0;
  while (start <= to.size()) {
    const std::size_t end = std::min(to.find_first_of(separators, start), to.size());
    const std::string_view piece = to.substr(start, end - start);
    if (!piece.empty()) {
      any = true;
      const std::string lowered = text::lowercased(piece);
      if (lowered != aliasLowered && (persona.empty() || lowered != personaLowered)) return false;
    }
    start = end + 1;
  }
  return any;
}

std::string Workgroup::sendFailure(std::string_view text) {
  std::string out(text);
  if (text.find(workgroup_texts::notRunning) != std::string_view::npos) out += workgroup_texts::notRunningAdvice;
  return out;
}

}  // namespace quv
