// WorkflowPackContent: a workflow pack opened in memory: its files after corrections ("a/" entries) and
// before them ("o/" entries, the distribution manifest taken out), the catalogue, the corrections and the
// known issues, and the identifying texts of its record. Immutable once made; read from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/workflow/pack/pack_archive.h"
#include "engine/workflow/pack/workflow_error.h"
#include "engine/workflow/pack/workflow_pack_embedded.h"
#include "engine/workflow/pack/workflow_records.h"

namespace quv::workflow {

// Why a pack did not load: the archive's failure or the content's own.
struct WorkflowPackLoadFailure {
  std::variant<PackArchive::Failure, WorkflowError> error;
  std::string describe() const;
  friend bool operator==(const WorkflowPackLoadFailure&, const WorkflowPackLoadFailure&) = default;
};

class WorkflowPackContent final {
 public:
  using Files = std::map<std::string, std::string>;
  static constexpr std::string_view manifestPath = "distribution-manifest.json";

  // Unpacks the record and reads its index; the first failure, and then no content.
  static std::expected<WorkflowPackContent, WorkflowPackLoadFailure> load(const WorkflowPackEmbedded& record);
  // A newly loaded content of the built-in record on each call; no content when the build has none.
  static std::expected<std::optional<WorkflowPackContent>, WorkflowPackLoadFailure> embedded();
  // The built-in pack, loaded once for the process; nullptr when the build has none or it failed to load.
  static const WorkflowPackContent* shared();
  // Why `shared` is absent when the built-in pack failed to load (logged once to syslog); nothing for a build
  // without a pack or a pack that loaded.
  static const std::optional<WorkflowPackLoadFailure>& sharedError();
  // How many loads this process has begun.
  static std::size_t loads();

  // With `original` false the file from `applied`; with true the manifest for its path and the file from
  // `originals` for every other.
  const std::string* data(std::string_view path, bool original) const;

  const std::string& version() const { return version_; }
  const WorkflowPackEmbedded::Pin& pin() const { return pin_; }
  const std::string& correctionsDigest() const { return correctionsDigest_; }
  const std::string& packDigest() const { return packDigest_; }
  const std::vector<WorkflowEntry>& entries() const { return entries_; }
  const std::vector<WorkflowCorrection>& corrections() const { return corrections_; }
  const std::vector<WorkflowKnownIssue>& knownIssues() const { return knownIssues_; }
  const Files& applied() const { return applied_; }
  const Files& originals() const { return originals_; }
  const std::string& manifest() const { return manifest_; }

 private:
  WorkflowPackContent() = default;

  std::string version_;
  WorkflowPackEmbedded::Pin pin_;
  std::string correctionsDigest_;
  std::string packDigest_;
  std::vector<WorkflowEntry> entries_;
  std::vector<WorkflowCorrection> corrections_;
  std::vector<WorkflowKnownIssue> knownIssues_;
  Files applied_;
  Files originals_;
  std::string manifest_;
};

}  // namespace quv::workflow
