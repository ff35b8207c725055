#include "engine/workgroups/model/workgroup_texts.h"

namespace quv::workgroup_texts {

namespace {

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

}  // namespace

std::string noSuchMember(std::string_view label, std::string_view who) {
  return std::string(label) + "에 역할이나 별칭이 \"" + std::string(who) + "\"인 다른 멤버가 없습니다";
}

std::string severalWithRole(std::string_view who, const std::vector<std::string>& aliases) {
  return "역할 \"" + std::string(who) + "\"인 멤버가 " + std::to_string(aliases.size()) + "명입니다 (" +
         joined(aliases) + ") \u2014 별칭을 주세요";
}

std::string whichGroup(std::size_t groups) {
  return "워크그룹이 " + std::to_string(groups) + "개입니다. 번호를 주세요 (/workgroup 으로 봅니다)";
}

std::string noSuchGroup(std::int64_t number, std::size_t groups) {
  return "그런 워크그룹이 없습니다: " + std::to_string(number) + " (1 ~ " + std::to_string(groups) + ")";
}

std::string severalMembersAre(std::string_view to, const std::vector<std::string>& aliases) {
  return "WorkgroupSend: " + std::to_string(aliases.size()) + " members are " + std::string(to) + " (" +
         joined(aliases) + ") \u2014 name one by alias";
}

std::string noOtherMember(std::string_view to, std::string_view label) {
  return "WorkgroupSend: no other member is \"" + std::string(to) + "\" \u2014 " + std::string(label);
}

}  // namespace quv::workgroup_texts
