// Workflow init as one run: the environment it may touch, the caller's wishes and the account it gives back.
// The run connects and checks, plans the project files and shows the preview; only an approved request then
// opens the initialization Issue before any file, writes the files and the project record, validates the
// initialization record, seals the project and posts the result on the Issue. It never throws: every outcome
// is a check result in the report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/init/init_git.h"
#include "engine/workflow/init/init_issue.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow::WorkflowInit {

inline constexpr std::string_view checkAgent = "agent-id";
inline constexpr std::string_view checkPack = "pack";
inline constexpr std::string_view checkConfirm = "confirmation";
inline constexpr std::string_view checkWrite = "write";
inline constexpr std::string_view checkSeal = "bootstrap";
inline constexpr std::string_view checkIdentity = "identity";
inline constexpr std::string_view checkMode = "mode";
inline constexpr std::string_view checkIssue = issueCheck;
inline constexpr std::string_view checkPreCheck = "pre-bootstrap";
inline constexpr std::string_view checkReadBack = "read-back";

// Everything outside the run that it may use. The services are shared and used one call at a time; `git`,
// `platform` and `issues` must be set. A run without `glabFound` asks glabInstalled.
struct Env {
  std::filesystem::path dir;  // the working copy's top folder
  std::shared_ptr<const Git> git;
  std::shared_ptr<const Platform> platform;
  std::shared_ptr<const Issues> issues;
  const WorkflowPackContent* pack = nullptr;  // the built-in pack; read only
  std::shared_ptr<Clock> now = Clock::systemShared();
  std::function<bool()> glabFound;  // callers pass glabInstalled; tests their own
};

struct Request {
  std::optional<std::string> agent;      // the session's agent ID
  std::optional<std::string> projectID;  // an explicit project_id for the seal
  bool plan = false;                     // stop after the preview
  bool approved = false;                 // the user said yes to the preview
};

// One planned file of the report.
struct FileLine {
  std::string path;
  std::string action;  // "create", "same", "skip", "append", "update"
  std::string note;
  std::int64_t added = 0;    // skip lines only: lines the pack's content adds to the file's
  std::int64_t removed = 0;  // and removes
  friend bool operator==(const FileLine&, const FileLine&) = default;
};

struct Report {
  bool wrote = false;
  std::string project;  // the GitLab project path, unmasked
  std::string agentID;
  std::string pack;  // "t3 " and the pack version
  std::string projectID;
  std::string bootstrap;  // the last gate state judged
  std::string mode;
  std::string rollbackRevision;
  std::int64_t issue = 0;
  std::vector<FileLine> files;  // the plan's lines, then the two seal files
  std::vector<std::string> written;
  std::vector<WorkflowCheckResult> results;
  std::string info;  // Korean lines, each ending in a line feed

  // Blocked over failed over not run over passed; an empty list is not run.
  WorkflowCheckResult::Status status() const { return WorkflowCheckResult::overall(results); }
};

// Runs init on the caller's thread. A stop is looked at between steps: the report is returned as it stands
// and nothing is sealed after one. Only one run at a time works on a repository folder; a second finds it
// held and stops at once.
Report run(const Env& env, const Request& request, std::stop_token stop = {});

// Whether an executable "glab" is in the process PATH, the login shell's or the fixed tool folders.
bool glabInstalled();

}  // namespace quv::workflow::WorkflowInit
