/*
 * Translates failure codes to their raw texts and back, and builds a failure's readable text from
 * them.
 */
#include "engine/workflow/gitlab/gitlab_failure.h"

namespace quv::workflow::gitlab {

std::string_view rawValue(Code code) {
  switch (code) {
    case Code::notInstalled: return "glab_not_found";
    case Code::notLoggedIn: return "glab_not_logged_in";
    case Code::forbidden: return "glab_forbidden";
    case Code::notFound: return "gitlab_issue_not_found";
    case Code::failed: return "glab_failed";
    case Code::unreachable: return "gitlab_unreachable";
    case Code::badOutput: return "glab_unexpected_output";
  }
  // Reached only by a value outside the enumerators, which then reads as a plain failure.
  return "glab_failed";
}

std::optional<Code> codeFromRaw(std::string_view raw) {
  // Comparing through rawValue keeps both directions in step; a code left out of allCodes would
  // never be found.
  for (const Code code : allCodes) {
    if (rawValue(code) == raw) return code;
  }
  return std::nullopt;
}

std::string Failure::description() const {
  std::string text(rawValue(code));
  if (!summary.empty()) {
    text += ": ";
    text += summary;
  }
  return text;
}

}  // namespace quv::workflow::gitlab
