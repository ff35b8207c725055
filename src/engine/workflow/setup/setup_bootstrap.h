// WorkflowSetupBootstrap: seals an initialized workflow project. It writes the two seal files the Bootstrap
// Gate checks, and, when a person has decided to remake an existing seal, rewrites them and records that
// decision with its one-line reason in the project record. Plan first: a plan run checks everything and
// writes nothing; a write needs the user's yes.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/init/bootstrap_changes.h"
#include "engine/workflow/pack/workflow_error.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "engine/workflow/pack/workflow_record.h"

namespace quv::workflow::WorkflowSetupBootstrap {

inline constexpr std::string_view checkUsage = "usage";
inline constexpr std::string_view checkRecord = "workflow-record";
inline constexpr std::string_view checkProjectID = "project-id";
inline constexpr std::string_view checkInputs = "inputs";
inline constexpr std::string_view checkConfirm = "confirmation";
inline constexpr std::string_view checkWrite = "write";
inline constexpr std::string_view checkSeal = "bootstrap";

// The most user-perceived characters a trimmed reason may have.
inline constexpr std::size_t maxReasonChars = 500;

struct Report {
  bool wrote = false;  // the seal files were written
  bool rebootstrap = false;
  std::string projectID;   // once "project-id" passed
  std::string stateBefore;  // the gate's state before anything was written
  std::string state;        // the gate's state at the end, when it was judged again
  std::string reason;       // trimmed and masked
  std::string info;         // Korean lines, each ending in a line feed
  std::vector<WorkflowBootstrap::Change> changes;
  std::vector<std::string> written;  // project-relative paths, in order
  std::vector<WorkflowCheckResult> results;

  WorkflowCheckResult::Status status() const { return WorkflowCheckResult::overall(results); }
};

// How the rebootstrap entry is added to the project record; WorkflowInit::updateRecord unless a test fails it.
using RecordUpdate = std::function<std::expected<void, WorkflowError>(
    const std::filesystem::path& dir, const std::function<void(WorkflowRecord&)>& change)>;

struct Hooks {
  const Clock* clock = nullptr;  // stamps the rebootstrap entry; the system clock when none
  RecordUpdate update;
};

// Never throws: every refusal and failure is a result. With both `plan` and `approved`, plan wins.
Report run(const std::filesystem::path& dir, const WorkflowPackContent& pack, const std::optional<std::string>& projectID,
           bool rebootstrap, std::string_view reason, bool plan, bool approved, const Hooks& hooks = {});

}  // namespace quv::workflow::WorkflowSetupBootstrap
