// The background members of a workgroup: the processes an orchestrator session starts for its group, each in a
// session and folder of its own.
#pragma once

#include <string>

namespace quv::workgroup_back {

// One background member as the orchestrator's rounds list it.
struct Member {
  std::string role;
  std::string dir;  // its folder
  std::string name;
  std::string model;
  friend bool operator==(const Member&, const Member&) = default;
};

}  // namespace quv::workgroup_back
