// What a new-project run is asked, what it reports step by step, and what the new-project form may offer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/init/init_run.h"
#include "engine/workflow/newproject/workflow_new_core.h"

namespace quv::workflow::workflow_new {

// The name of the CI variable a new project gets; its value is the build's install address.
inline constexpr std::string_view installVar = "QUV_INSTALL_BASE_URL";

// What to make; built once per run and only read by it.
struct Request {
  std::string name;  // also the last part of the GitLab path and, with `subdir`, the folder's name
  bool subdir = false;  // make the project in a new sub-folder `name` of the working folder
  std::optional<workflow_new_core::Choice> choice;  // none: not chosen yet
  std::optional<std::string> host;       // none or empty: a host glab is signed in to
  std::optional<std::string> agent;      // four upper-case ASCII letters or digits; none: the folder's own
  std::optional<std::string> projectID;  // handed to workflow initialization
  std::string goal;                      // in the user's words
  bool plan = false;      // only check and build the preview
  bool approved = false;  // the user's explicit yes; nothing is made without it

  friend bool operator==(const Request&, const Request&) = default;
};

// What one run did, filled step by step; nothing is ever removed from `results` or `protectedBranches`.
struct Report {
  std::string project;       // the namespace path, "/" and the name; once created, the path GitLab gave back
  std::string folder = ".";  // relative to the working folder: "." or "./" and the name
  std::string createdGroup;  // the group this run made, if any
  std::string variable;      // the CI variable: "added", "present", or empty when the run stopped before it
  bool created = false;      // the GitLab project exists because of this run; it is never deleted
  bool pushed = false;       // main was pushed
  std::vector<std::string> protectedBranches;  // the branches this run protected, in order
  std::int64_t firstIssue = 0;                 // the first goal issue's number; 0: none was opened
  std::vector<WorkflowCheckResult> results;    // one per step, named by its step key, in run order
  std::optional<WorkflowInit::Report> initReport;  // the initialization step's report, when it ran
  std::vector<std::string> preview;            // the lines shown before anything is made
  std::string next;  // what the user finishes by hand after a failure that left something made

  // Blocked, else failed, else not run, else passed; not run when no step reported.
  WorkflowCheckResult::Status status() const { return WorkflowCheckResult::overall(results); }
};

// What the signed-in GitLab account allows the new-project form to offer.
struct Options {
  std::vector<std::string> hosts;  // the hosts glab is signed in to
  std::string host;                // the host these were read for; empty when none could be chosen
  std::string user;
  bool canPersonal = false;             // may make a project in the personal namespace
  bool canGroup = false;                // may make a top-level group
  std::vector<std::string> creatable;   // full paths of groups that take new projects
  std::vector<std::string> parents;     // full paths of groups that take new subgroups
  std::string problem;                  // why the options are incomplete; empty when nothing went wrong

  friend bool operator==(const Options&, const Options&) = default;
};

}  // namespace quv::workflow::workflow_new
