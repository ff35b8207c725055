// A workgroup of the dispatch service as its listing names it: the calling session's alias in it and its
// members. The MCP client reads who the calling session is and what role it has; the dispatch and
// workgroup areas fill these values from the service's answers.
#pragma once

#include <string>
#include <vector>

namespace quv {

struct WorkgroupMember {
  std::string alias;
  std::string clientKind;
  std::string sessionID;
  bool isSelf = false;  // the calling session's own member
  std::string persona;  // its role; may be empty
  friend bool operator==(const WorkgroupMember&, const WorkgroupMember&) = default;
};

struct Workgroup {
  std::string id;
  std::string myAlias;
  std::vector<WorkgroupMember> members;
  friend bool operator==(const Workgroup&, const Workgroup&) = default;
};

}  // namespace quv
