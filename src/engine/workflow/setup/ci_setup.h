// WorkflowCISetup: puts the Issue-validation job into a workflow project's CI. It writes at most the job
// file `.gitlab/ci/workflow.yml` (whose text is built into the program) and an include of it in
// `.gitlab-ci.yml`; a job file that differs is left to a person, an include it cannot edit safely is
// "manual", an undo record goes under `.git/quv/` before the first change, and every write is read back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/protected_files.h"
#include "engine/base/clock.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/init/bootstrap_writer.h"
#include "engine/workflow/pack/workflow_error.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow::WorkflowCISetup {

inline constexpr std::string_view jobPath = protected_files::workflow::ciJob;
inline constexpr std::string_view ciFile = ".gitlab-ci.yml";
inline constexpr std::string_view undoName = "setup-ci-undo.json";
inline constexpr std::string_view undoPath = ".git/quv/setup-ci-undo.json";
inline constexpr std::string_view checkGate = "bootstrap-gate";
inline constexpr std::string_view checkPlan = "ci-plan";
inline constexpr std::string_view checkConfirm = "confirmation";
inline constexpr std::string_view checkWrite = "files-write";
inline constexpr std::string_view checkReadBack = "files-readback";

// The job file's text, byte for byte.
std::string_view jobContent();
// The block a new include is written as, and the item added into an existing block.
inline constexpr std::string_view includeBlock = "include:\n  - local: .gitlab/ci/workflow.yml\n";
inline constexpr std::string_view includeItem = "- local: .gitlab/ci/workflow.yml";

enum class JobState { create, exists, differs };
enum class IncludeAction { createFile, appendBlock, add, present, manual };
// "create", "exists", "differs"; "create-file", "append-block", "add", "present", "manual".
std::string_view rawText(JobState state);
std::string_view rawText(IncludeAction action);
std::optional<JobState> jobStateFromText(std::string_view text);
std::optional<IncludeAction> includeActionFromText(std::string_view text);

struct IncludePlan {
  IncludeAction action = IncludeAction::createFile;
  std::optional<std::string> content;  // the whole new file for create-file, append-block and add
  std::string detail;                  // for present and manual
  friend bool operator==(const IncludePlan&, const IncludePlan&) = default;
};

struct Report {
  std::string job;      // JobState's raw text once planned
  std::string include;  // IncludeAction's raw text once planned
  std::string undo;     // undoPath once the record was written
  std::string info;
  std::vector<std::string> written;
  std::vector<WorkflowCheckResult> results;

  WorkflowCheckResult::Status status() const { return WorkflowCheckResult::overall(results); }
};

// What tests change: how files are put in place, and the clock that names a kept older undo record.
struct Hooks {
  WorkflowBootstrap::FileOps ops;
  const Clock* clock = nullptr;  // the system clock when none
};

// Never throws; every problem is a result. With both `plan` and `approved`, plan wins.
Report run(const std::filesystem::path& dir, const WorkflowPackContent& pack, bool plan, bool approved,
           const Hooks& hooks = {});

// The bytes at the repository-relative path, none when nothing is there. A folder, an unreadable file or a
// path through a symbolic link gives "<path>를 읽지 못했다".
std::expected<std::optional<std::string>, WorkflowError> read(const std::filesystem::path& dir, std::string_view path);

JobState planJob(const std::optional<std::string>& bytes);
IncludePlan planInclude(const std::optional<std::string>& bytes);
// The plan's one line for the include.
std::string describe(const IncludePlan& plan);
std::string_view describe(JobState state);

}  // namespace quv::workflow::WorkflowCISetup
