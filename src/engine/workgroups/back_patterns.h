// The ASCII name rules of background-member commands: GitLab group paths, agent IDs and project names.
#pragma once

#include <string_view>

namespace quv::back_patterns {

// "team/sub": pieces of ASCII letters, digits, ".", "_" and "-", each starting with a letter or digit.
bool groupPath(std::string_view text);
// Four upper-case ASCII letters or digits.
bool agentID(std::string_view text);
// An ASCII letter or digit, then letters, digits, ".", "_" and "-".
bool projectName(std::string_view text);

}  // namespace quv::back_patterns
