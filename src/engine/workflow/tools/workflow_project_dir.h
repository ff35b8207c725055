// What every workflow tool reads of the folder it works in: the project folder its "dir" argument names,
// resolved against the session folder, which it must not leave (links followed), and which must name an
// existing folder; the files a call names inside the session folder; and the session's agent ID from the project's local or shared configuration.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/workflow/contract/issue_template.h"

namespace quv::workflow {

// Nothing for a blank `dir` (the caller works in the session folder); else the folder with every link
// resolved, the very path that was checked, so that a link swapped in afterwards cannot move the work. The
// failure's message is the refusal the model reads.
std::expected<std::optional<std::filesystem::path>, IssueDraftError> workflowProjectDir(
    std::string_view dir, const std::filesystem::path& session);

// Whether the git a call runs in the folder its "dir" names (see workflowProjectDir) can start no program of
// the repository's own: false when the repository's configuration names one (git_repo_programs) or could not
// be read. A "dir" that workflowProjectDir refuses runs no git at all and gives true.
bool workflowFolderRunsNoProgram(std::string_view dir, const std::filesystem::path& session);

// A file a tool call names (absolute, or relative to the session folder) read as the session may: its real
// path inside the session folder, not denied by a Read rule (as written or as resolved), a regular file of at
// most `maxBytes`, read without blocking. Nothing for any other.
std::optional<std::string> workflowSessionFile(std::string_view path, const std::filesystem::path& session,
                                               const std::function<bool(const std::string&)>& readDenied,
                                               std::size_t maxBytes);

// The agent ID a session acts under and where it was found.
struct SessionAgent {
  std::string id;      // four upper-case ASCII letters or digits; empty when none is configured
  std::string source;  // the file and member it came from; empty with the ID
  friend bool operator==(const SessionAgent&, const SessionAgent&) = default;
};

// ".quv/config.local.json", then ".quv/config.json", under `cwd`: the first whose "workflow" object has an
// "agent_id". A file that cannot be read, is no JSON object or holds a malformed ID is an error, never
// skipped.
std::expected<SessionAgent, IssueDraftError> workflowSessionAgent(const std::filesystem::path& cwd);

}  // namespace quv::workflow
