// A small taxonomy and one contract of each version that passes the contract check against it, with the
// edits the tests make to them: a member set (kept in place, or appended when new) or removed, by a path
// of member names and array indexes joined with "/".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/workflow/contract/issue_check_sources.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::testing {

// Issue types task ("Task", TYPE-03, task-work), bug ("Bug", TYPE-01, bug-fix), spike ("Spike", no rule,
// spike-notes) and a retired epic; components web, api, core; quality attributes security, reliability.
std::string_view taxonomyText();
// A contract of "1.0.0", "1.1.0", "1.2.0" or "1.3.0": task GH-12 "[Task] api: …" owned by agent::AB12.
JV baselineContract(std::string_view version);

// One edit: the JSON text to set at `path`, or nothing to remove the member.
struct Change {
  std::string path;
  std::optional<std::string> json;
};
JV changed(const JV& value, const Change& change);
JV parseJSON(std::string_view text);

// Check sources holding the taxonomy text (when one is given) at the sources' taxonomy path.
IssueCheckSources taxonomySources(std::optional<std::string> taxonomy);

}  // namespace quv::workflow::testing
