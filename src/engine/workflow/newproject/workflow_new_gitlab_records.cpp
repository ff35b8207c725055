// The encoding, bodies and group merge of the new-project GitLab calls.
#include <unordered_map>

#include "engine/workflow/contract/issue_audit_canonical.h"
#include "engine/workflow/json/jv.h"
#include "engine/workflow/newproject/workflow_new_platform.h"

namespace quv::workflow::workflow_new_gitlab {
namespace {

// The ranges are spelled out in ASCII, so the locale has no say. "/" is not among them, which lets
// a full path travel as one URL segment: "a/b" becomes "a%2Fb".
bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

JMember text(std::string key, std::string value) { return {std::move(key), JV(std::move(value))}; }
// The id is handed over as decimal text, so it takes no detour through a floating-point value.
JMember number(std::string key, std::int64_t value) { return {std::move(key), JV::number(std::to_string(value))}; }
JMember flag(std::string key, bool value) { return {std::move(key), JV(value)}; }

std::string body(std::vector<JMember> members) {
  return IssueAudit::canonicalJSON(JV(JObject::fromMembers(std::move(members))));
}

}  // namespace

std::string encoded(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // A plain char may be signed, and a byte above 0x7F would then give a negative index into the
    // digit table. As unsigned, 0xEA splits into 14 and 10 and is written "%EA".
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
  return out.empty() ? std::string(text) : out;
}

std::string groupBody(const std::string& name, const std::string& path, std::int64_t parent) {
  std::vector<JMember> members{text("name", name), text("path", path), text("visibility", "private")};
  // A parent of zero or less leaves the member out, which asks GitLab for a top-level group.
  if (parent > 0) members.push_back(number("parent_id", parent));
  return body(std::move(members));
}

// Without a README from GitLab the new repository has no first commit, so a local history can be
// pushed into it.
std::string projectBody(const std::string& name, const std::string& path, std::int64_t namespaceID) {
  return body({text("name", name), text("path", path), number("namespace_id", namespaceID),
               text("visibility", "private"), flag("initialize_with_readme", false), text("default_branch", "main")});
}

std::string variableBody(const std::string& key, const std::string& value) {
  // With raw set, GitLab leaves a "$" in the value as it is instead of expanding it as a variable
  // reference. Unprotected means that pipelines on unprotected branches get it too.
  return body({text("key", key), text("value", value), flag("protected", false), flag("masked", false),
               flag("raw", true)});
}

// The position in the array is the access level of that listing: 0 is developer, 1 maintainer, 2
// owner. The result keeps the order in which ids were first met.
std::vector<workflow_new_core::Group> mergeListings(const std::array<std::vector<ListedGroup>, 3>& levels) {
  static constexpr std::array<std::int64_t, 3> levelOf{developer, maintainer, owner};
  struct Seen {
    const ListedGroup* entry;
    std::int64_t level;
  };
  std::unordered_map<std::int64_t, Seen> seen;
  std::vector<std::int64_t> order;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    for (const ListedGroup& entry : levels[i]) {
      // The stored pointers lead into the caller's listings, which stay unchanged for the whole
      // call.
      const auto [at, fresh] = seen.try_emplace(entry.id, Seen{&entry, levelOf[i]});
      if (fresh) {
        order.push_back(entry.id);
      } else {
        // Levels rise with the index, so overwriting keeps the highest one: a group in listings 0
        // and 1 ends with 40.
        at->second = Seen{&entry, levelOf[i]};
      }
    }
  }
  std::vector<workflow_new_core::Group> out;
  out.reserve(order.size());
  for (const std::int64_t id : order) {
    const auto& [entry, level] = seen.at(id);
    const std::string& p = entry->projectCreationLevel;
    // "noone" refuses even an owner, and a text other than the two named ones, the empty one
    // included, needs maintainer. A level of 30 passes only with "developer".
    const bool projects = p == "developer" ? level >= developer : p == "noone" ? false : level >= maintainer;
    const bool subgroups = entry->subgroupCreationLevel == "owner" ? level >= owner : level >= maintainer;
    out.push_back({.id = id, .fullPath = entry->fullPath, .canCreateProject = projects, .canCreateSubgroup = subgroups});
  }
  return out;
}

}  // namespace quv::workflow::workflow_new_gitlab
