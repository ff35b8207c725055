// The one failure value of everything GitLab: a code from a closed set of seven, a masked one-line summary
// and the HTTP status glab reported. The codes' raw values are also the finding and step codes of the
// workflow tools, so they never change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/workflow/gitlab/gitlab_texts.h"

namespace quv::workflow::gitlab {

enum class Code {
  notInstalled,  // no glab executable was found
  notLoggedIn,   // glab has no valid login for the host (HTTP 401 and the like)
  forbidden,     // the login lacks the rights (HTTP 403)
  notFound,      // the object asked for does not exist (HTTP 404), whatever its kind
  failed,        // any other failure, also a git or glab child that cannot be found or started
  unreachable,   // GitLab was not reachable (name resolution, connection, time-out, TLS, HTTP 5xx)
  badOutput,     // glab answered, but not with what was expected
};

// Every code, in the order above.
inline constexpr std::array<Code, 7> allCodes = {Code::notInstalled, Code::notLoggedIn, Code::forbidden,
                                                 Code::notFound,     Code::failed,      Code::unreachable,
                                                 Code::badOutput};

// The raw value: "glab_not_found", "glab_not_logged_in", "glab_forbidden", "gitlab_issue_not_found",
// "glab_failed", "gitlab_unreachable", "glab_unexpected_output".
std::string_view rawValue(Code code);
// The code of exactly one of the seven raw values (case-sensitive); nothing for any other text.
std::optional<Code> codeFromRaw(std::string_view raw);

// The summary the app's new-project sheet takes for a network problem.
inline constexpr std::string_view unreachableText = texts::unreachable;

struct Failure {
  Code code = Code::failed;
  std::string summary;      // one line for people, already masked; may be empty
  std::int32_t status = 0;  // the HTTP status glab reported, 0 when none
  // The call was not made, because glab is not signed in to the host it would go to: the summary names that
  // host and the signed-in ones, and is shown as it is (a summary of it would hide the host names).
  bool namesHosts = false;

  // The raw value, then ": " and the summary when there is one.
  std::string description() const;
  std::string describe() const { return description(); }
  friend bool operator==(const Failure&, const Failure&) = default;
};

}  // namespace quv::workflow::gitlab
