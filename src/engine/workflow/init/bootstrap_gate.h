// The Bootstrap Gate: whether a repository folder is sealed, judged from its two seal files and the seal
// inputs of the pack in use. It only reads; its verdict is one of five states.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/init/bootstrap_seal.h"
#include "engine/workflow/pack/workflow_error.h"

namespace quv::workflow::WorkflowBootstrap {

inline constexpr std::string_view uninitialized = "uninitialized-target";
inline constexpr std::string_view required = "bootstrap-required";
inline constexpr std::string_view partial = "partial";
inline constexpr std::string_view invalid = "invalid";
inline constexpr std::string_view complete = "bootstrap-complete";

struct Status {
  std::string state;
  std::string projectID;        // project.yaml's "project_id" string, in every state, when it reads as one
  bool binding = false;         // something is at project.yaml
  bool lock = false;            // something is at lock.yaml
  bool initialization = false;  // something is at PROJECT-INITIALIZATION.md
  std::vector<WorkflowCheckFinding> findings;  // why "partial" or "invalid"
  // The bytes read from each seal file when it was a readable regular file: what a rewrite compares the
  // files with before it replaces them.
  std::optional<std::string> bindingBytes;
  std::optional<std::string> lockBytes;
};

// The seal inputs, asked for at most once; an error makes the folder "invalid".
using InputsProvider = std::function<std::expected<Inputs, WorkflowError>()>;

// The next-step text of each state; built once.
const std::map<std::string, std::string, std::less<>>& gateNext();

// The verdict on `dir`. Never fails: unreadable files, missing inputs and inconsistent contents are findings
// of "invalid". The provider is called only when both seal files are readable regular files. The half of a
// first seal that was cut short (bootstrap_pending.h) counts as not there.
Status judge(const std::filesystem::path& dir, const InputsProvider& inputs);

// "Bootstrap Gate(AGENTS.md §3.1): " + the state (and the project_id), the next step, one line per finding;
// every line ends with a line feed.
std::string gateText(const Status& status);

// Passed for "bootstrap-complete"; otherwise blocked with a "state_…" finding first, then the status's own.
WorkflowCheckResult gateResult(std::string_view validator, const Status& status);

}  // namespace quv::workflow::WorkflowBootstrap
