// The undo records of the setup actions: one JSON file under the repository's `.git/quv/`, written before
// the first change. An older record is kept under a name with its replacement's time, so a rerun after a
// partial run does not lose the record of the state before the first one.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/workflow/init/bootstrap_writer.h"

namespace quv::workflow::SetupUndo {

struct Failure {
  bool noGitFolder = false;  // `.git` is missing or is not a folder (a linked worktree's file, a link)
  std::string description;   // otherwise, why the record could not be written
};

// Writes `text` to `.git/quv/<name>` under `dir`, making `.git/quv` when missing and never following a link.
// A record already there is first renamed to "<name without .json>.<yyyymmddThhmmssZ of now>.json".
std::expected<void, Failure> write(const std::filesystem::path& dir, std::string_view name, std::string_view text,
                                   WallTime now, const WorkflowBootstrap::FileOps& ops = {});

// "20260102T030405Z".
std::string stamp(WallTime now);

}  // namespace quv::workflow::SetupUndo
