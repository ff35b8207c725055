// How the output of a failed glab run becomes a Failure: the warnings glab prints before its real answer
// are set aside, four patterns decide the code in a fixed order (login, rights, network, not found), and
// only a masked summary of the output is kept. The patterns see the unmasked text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/workflow/gitlab/gitlab_failure.h"

namespace quv::workflow::gitlab {

// The failure of a run that ended with a non-zero status: the code and summary from standard error
// without warnings, else standard output without warnings, else both as they are; the status is the last
// "(HTTP nnn)" of both.
Failure classify(std::string_view stderrBytes, std::string_view stdoutBytes);
// The text without the lines that begin (after spaces and tabs) with "DEPRECATION WARNING", "WARNING:" or
// "Warning:"; the other lines stay as they are, joined by "\n".
std::string dropWarnings(std::string_view text);
// The three digits of the last "(HTTP nnn)" in the text; 0 when there is none.
std::int32_t httpStatus(std::string_view text);
// The code the text names, with `summary` behind that code's prefix (for an unreachable GitLab the fixed
// unreachableText instead); status 0.
Failure classifyText(std::string_view text, std::string_view summary);

}  // namespace quv::workflow::gitlab
