// The working rules every background member of a workgroup finds at the end of its system prompt (Korean: the
// members read it as part of their instructions), kept as texts/member_rules.md.
#pragma once

#include <string>
#include <string_view>

namespace quv::workgroup_member_rules {

std::string_view rules();
// The prompt, and for a background member two line feeds and the rules after it.
std::string system(std::string_view prompt, bool member);

}  // namespace quv::workgroup_member_rules
