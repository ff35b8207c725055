#include "engine/workgroups/member_rules.h"

#include "engine/workgroups/workgroup_files.h"

namespace quv::workgroup_member_rules {

std::string_view rules() { return workgroup_files::get("member_rules.md"); }

std::string system(std::string_view prompt, bool member) {
  std::string out(prompt);
  if (member) {
    out += "\n\n";
    out += rules();
  }
  return out;
}

}  // namespace quv::workgroup_member_rules
