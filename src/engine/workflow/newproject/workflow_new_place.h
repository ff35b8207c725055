// Where a new project goes: the user's rights and groups on the GitLab host, and the decision that turns
// them and the user's choice into a place or a refusal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quv::workflow::workflow_new_core {

// A group the user can see on the GitLab host.
struct Group {
  std::int64_t id = 0;
  std::string fullPath;  // parent paths joined by "/"
  bool canCreateProject = false;
  bool canCreateSubgroup = false;

  friend bool operator==(const Group&, const Group&) = default;
};

// The signed-in user.
struct Me {
  std::string username;  // also the path of the personal namespace
  std::int64_t namespaceID = 0;  // 0 when GitLab gave none
  bool canCreateProject = false;
  bool canCreateGroup = false;

  friend bool operator==(const Me&, const Me&) = default;
};

// Where a project goes: personal (`personal`, `nsPath` the user name), an existing group (`group`, `nsPath` its
// full path) or a new group (`newPath`, perhaps `newParent`, `nsPath` = `newPath`).
struct Place {
  bool personal = false;
  std::optional<Group> group;
  std::string newPath;  // the group to make with the project; empty when none is made
  std::optional<Group> newParent;  // none for a top-level new group
  std::string nsPath;  // what the project's path starts with

  friend bool operator==(const Place&, const Place&) = default;
};

// A placement refused: a snake_case code and a sentence for the user.
struct Stop {
  std::string code;
  std::string message;

  friend bool operator==(const Stop&, const Stop&) = default;
};

// The answer of a placement decision.
using Decision = std::variant<Place, Stop>;

// Groups that take projects and groups that take subgroups, each in input order.
struct Split {
  std::vector<Group> creatable;
  std::vector<Group> parents;

  friend bool operator==(const Split&, const Split&) = default;
};

Split split(const std::vector<Group>& groups);
// The first group whose full path equals `path` when both are lower-cased.
std::optional<Group> find(const std::vector<Group>& groups, std::string_view path);
Decision personal(const Me& me);
Decision inGroup(const std::vector<Group>& groups, const std::vector<Group>& parents, std::string_view path);
// Whether a group with the given full path exists; may throw, and then newGroup throws the same.
using TakenTest = std::function<bool(const std::string& fullPath)>;
Decision newGroup(const Me& me, const std::vector<Group>& parents, std::string_view path, const TakenTest& taken);

}  // namespace quv::workflow::workflow_new_core
