#include "engine/workgroups/model/workgroup.h"

#include <utility>

#include "engine/json/json_members.h"

namespace quv {

namespace {

std::string textOf(const JSONValue& object, std::string_view key) {
  return std::string(json_members::stringOrEmpty(object, key));
}

}  // namespace

WorkgroupMember WorkgroupMember::fromJSON(const JSONValue& value) {
  WorkgroupMember member;
  member.alias = textOf(value, "alias");
  member.clientKind = textOf(value, "client_kind");
  member.sessionID = textOf(value, "session_id");
  member.persona = textOf(value, "persona");
  member.isSelf = json_members::boolMember(value, "self").value_or(false);
  return member;
}

std::string WorkgroupMember::name() const { return persona.empty() ? alias : alias + " (" + persona + ")"; }

std::string Workgroup::label() const {
  std::string out = "workgroup ";
  bool first = true;
  for (const WorkgroupMember& member : members) {
    if (!first) out += ", ";
    first = false;
    out += member.name();
    if (member.isSelf) out += " (me)";
  }
  return out;
}

std::optional<WorkgroupMember> Workgroup::member(std::string_view clientKind, std::string_view sessionID) const {
  for (const WorkgroupMember& member : members) {
    if (member.clientKind == clientKind && member.sessionID == sessionID) return member;
  }
  return std::nullopt;
}

WorkgroupResult<WorkgroupMember> Workgroup::pick(std::string_view who) const {
  std::vector<const WorkgroupMember*> byRole;
  for (const WorkgroupMember& member : members) {
    if (member.isSelf) continue;
    if (member.alias == who) return member;
    if (member.persona == who) byRole.push_back(&member);
  }
  if (byRole.size() == 1) return *byRole.front();
  if (byRole.empty()) return std::unexpected(WorkgroupError{workgroup_texts::noSuchMember(label(), who)});
  std::vector<std::string> aliases;
  for (const WorkgroupMember* member : byRole) aliases.push_back(member->alias);
  return std::unexpected(WorkgroupError{workgroup_texts::severalWithRole(who, aliases)});
}

WorkgroupResult<std::size_t> Workgroup::place(std::size_t count, std::optional<std::int64_t> number) {
  if (!number) {
    if (count == 1) return 0;
    return std::unexpected(WorkgroupError{workgroup_texts::whichGroup(count)});
  }
  if (*number >= 1 && *number <= static_cast<std::int64_t>(count)) return static_cast<std::size_t>(*number - 1);
  return std::unexpected(WorkgroupError{workgroup_texts::noSuchGroup(*number, count)});
}

WorkgroupResult<WorkgroupPick> Workgroup::pick(const std::vector<Workgroup>& groups,
                                                   std::optional<std::int64_t> number, std::string_view who) {
  if (groups.empty()) return std::unexpected(WorkgroupError{std::string(workgroup_texts::inNoGroup)});
  std::size_t index = 0;
  if (!number && groups.size() > 1) {
    std::optional<std::size_t> found;
    std::size_t answering = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (groups[i].pick(who)) {
        ++answering;
        found = i;
      }
    }
    if (answering != 1) return std::unexpected(WorkgroupError{workgroup_texts::whichGroup(groups.size())});
    index = *found;
  } else {
    auto placed = place(groups.size(), number);
    if (!placed) return std::unexpected(std::move(placed.error()));
    index = *placed;
  }
  const Workgroup& group = groups[index];
  auto member = group.pick(who);
  if (!member) return std::unexpected(std::move(member.error()));
  return WorkgroupPick{index, group, std::move(*member)};
}

std::string Workgroup::memberKey(std::string_view clientKind, std::string_view sessionID) {
  std::string key;
  key.reserve(clientKind.size() + 1 + sessionID.size());
  key.append(clientKind);
  key.push_back('\0');
  key.append(sessionID);
  return key;
}

std::optional<Workgroup> Workgroup::fromJSON(const JSONValue& value) {
  const std::string* id = json_members::string(value, "workgroup_id");
  if (!id || id->empty()) return std::nullopt;
  Workgroup group;
  group.id = *id;
  group.myAlias = textOf(value, "my_alias");
  if (const JSONValue* members = value.find("members"); members && members->isArray()) {
    for (const JSONValue& member : *members->asArray()) group.members.push_back(WorkgroupMember::fromJSON(member));
  }
  return group;
}

std::optional<std::vector<Workgroup>> Workgroup::parse(std::string_view text) {
  const auto value = JSONValue::parse(text);
  if (!value) return std::nullopt;
  const JSONValue* list = value->find("workgroups");
  if (!list || !list->isArray()) return std::nullopt;
  std::vector<Workgroup> groups;
  for (const JSONValue& element : *list->asArray()) {
    if (auto group = fromJSON(element)) groups.push_back(std::move(*group));
  }
  return groups;
}

JSONValue Workgroup::extensions(std::string_view id, std::int64_t hop) {
  return JSONObject{
      {"execution", JSONObject{{"auto", true}, {"workgroup_id", id}, {"hop", static_cast<long long>(hop)}}}};
}

bool Workgroup::isGroupAddress(const JSONValue& to) {
  const std::string* kind = json_members::string(to, "kind");
  return kind && (*kind == "workgroup" || *kind == "workgroup_member");
}

std::set<std::string> Workgroup::membersOf(const std::vector<Workgroup>& groups, const JSONValue& to) {
  const std::string_view kind = json_members::stringOrEmpty(to, "kind");
  const std::string_view id = json_members::stringOrEmpty(to, "workgroup_id");
  const std::string_view alias = json_members::stringOrEmpty(to, "alias");
  std::set<std::string> keys;
  for (const Workgroup& group : groups) {
    if (group.id != id) continue;
    for (const WorkgroupMember& member : group.members) {
      if (member.isSelf) continue;
      if (kind == "workgroup" || member.alias == alias) keys.insert(memberKey(member.clientKind, member.sessionID));
    }
  }
  return keys;
}

JSONValue Workgroup::withAutoMark(const JSONValue& arguments, const JSONValue& to,
                                  const std::vector<Workgroup>& groups) {
  const JSONObject* args = arguments.asObject();
  if (!args) return arguments;
  const std::string_view kind = json_members::stringOrEmpty(arguments, "kind");
  if (!kind.empty() && kind != "request") return arguments;
  if (args->contains("reply_to") || args->contains("extensions")) return arguments;
  const std::string* id = json_members::string(to, "workgroup_id");
  if (!id || id->empty()) return arguments;
  for (const Workgroup& group : groups) {
    if (group.id != *id) continue;
    JSONObject marked = *args;
    marked["extensions"] = extensions(*id, 0);
    return marked;
  }
  return arguments;
}

std::string Workgroup::outsideRefusal(const std::vector<Workgroup>& groups) {
  std::string text(workgroup_texts::outsideRefusal);
  for (const Workgroup& group : groups) {
    text += " Group " + group.id + ":";
    for (const WorkgroupMember& member : group.members) {
      if (member.isSelf) continue;
      text += " " + member.alias + " (" + (member.persona.empty() ? std::string(workgroup_texts::noRole) : member.persona) +
              ")";
    }
    text += ".";
  }
  return text;
}

}  // namespace quv
