// The pure decisions of a new workflow project: whether a name is a valid GitLab path, and where the user
// asked the project to go.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace quv::workflow::workflow_new_core {

// Where the user asked the project to go: an existing group by its path, a group to make (a parent path,
// "/" and a name, or a name alone) or the personal namespace. Compared by kind and path.
struct Choice {
  enum class Kind { group, newGroup, personal };

  Kind kind = Kind::personal;
  std::string path;  // empty for personal

  static Choice group(std::string path) { return {Kind::group, std::move(path)}; }
  static Choice newGroup(std::string path) { return {Kind::newGroup, std::move(path)}; }
  static Choice personal() { return {}; }

  friend bool operator==(const Choice&, const Choice&) = default;
};

// A valid GitLab path for a new project or group: 1 to 100 bytes, an ASCII letter or digit first, then ASCII
// letters, digits, "-", "." or "_", not ending in ".git" or ".atom" (case-sensitive, so ".GIT" passes).
bool validName(std::string_view name);

}  // namespace quv::workflow::workflow_new_core
