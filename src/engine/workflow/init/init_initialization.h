// The initialization steps of a project that carries no seal yet: the pack documents and record schema
// initialization needs, the rollback revision, the initialization mode, two blocks of the record, and the
// check of a drafted record against the schema, the record rules and the tree.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/foundation/protected_files.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/init/bootstrap_seal.h"
#include "engine/workflow/init/init_git.h"
#include "engine/workflow/init/initialization_record.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/pack/workflow_error.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow::WorkflowInit {

inline constexpr std::string_view initializationDoc = protected_files::workflow::initializationRecord;
inline constexpr std::string_view bootstrapDoc = protected_files::workflow::bootstrapEntry;
// The most of a repository document that the mode choice reads.
inline constexpr std::size_t kModeReadLimit = 16u << 20;

struct Docs {
  // PROJECT-INITIALIZATION.md, BOOTSTRAP.md and the initialization Issue template, corrected.
  std::map<std::string, std::string, std::less<>> documents;
  JSchema schema;  // of the initialization record, from the uncorrected documents
};

// The three documents and the compiled record schema; a message naming what is missing or broken.
std::expected<Docs, WorkflowError> docs(const WorkflowPackContent& pack);

struct Identity {
  std::string head;  // the rollback revision; empty unless passed
  WorkflowCheckResult result;  // "identity"
};
// HEAD, provided no tracked file has an uncommitted change.
Identity identity(const std::filesystem::path& dir, const Git& git, std::stop_token stop = {});

struct Mode {
  std::string mode;  // empty unless passed
  WorkflowCheckResult result;  // "mode"
};
// The mode from the seal state and the repository's two documents, compared byte for byte with the pack's.
Mode mode(const std::filesystem::path& dir, std::string_view state,
          const std::map<std::string, std::string, std::less<>>& documents, std::string_view release);

// GitLab, T3, the manifest's consumers less "openwebui", runtime and development without tools.
WorkflowInitialization::Selection selection(const WorkflowBootstrap::Inputs& inputs);

// "human confirmation (…) by GitLab user " + user + " at " + the time in UTC to the second.
std::string authorization(std::string_view approval, std::string_view user, std::chrono::system_clock::time_point at);

// The record's compact text against the schema (one "schema:" finding per schema finding) and the record and
// tree rules over `dir`; failed on any finding.
WorkflowCheckResult preCheck(std::string_view validator, const JSchema& schema,
                             const WorkflowInitialization::Record& record, const std::filesystem::path& dir);

}  // namespace quv::workflow::WorkflowInit
