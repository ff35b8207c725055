/*
 * Describes one folder in lines of text and in fields, working from the pack, the project record
 * and the Bootstrap Gate. The steps append to the same text in the order shown, and a step that
 * fails adds its problem and lets the next one run.
 */
#include "engine/workflow/setup/setup_status.h"

#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/init/bootstrap_inputs.h"
#include "engine/workflow/pack/workflow_pack_embedded.h"
#include "engine/workflow/pack/workflow_record.h"

namespace quv::workflow::WorkflowSetupStatus {

Report run(const std::filesystem::path& dir, const WorkflowPackContent& pack, bool verbose) {
  Report report;
  std::string& text = report.text;
  text += std::string(packLabel) + std::string(WorkflowPackEmbedded::name) + " " + pack.version() + "\n";
  if (verbose) {
    text += "  원본 digest: " + pack.pin().distributionDigest + "\n";
    text += "  보정본 digest: " + pack.packDigest() + "\n";
    text += "  보정 기준 digest: " + pack.correctionsDigest() + "\n";
    text += "  원본 커밋: " + pack.pin().sourceRevision + "\n";
  }
  // Ends the folder line in each of the three cases below, line feed included.
  const std::string where = " (" + dir.string() + ")\n";
  // The read has two layers: an error means the record could not be read, while success with an
  // empty optional means there is none, so the folder is not initialized.
  auto record = WorkflowRecord::read(dir);
  if (!record) {
    report.recordError = gitlab::maskSecrets(record.error().description());
    text += "이 폴더: init 기록을 읽지 못함 — " + report.recordError + where;
  } else if (!*record) {
    text += "이 폴더: init 안 됨" + where;
  } else {
    report.initialized = true;
    // The field keeps the stored path for callers that compare or look it up; only the shown text
    // is masked, so mask it before showing it.
    report.project = (*record)->gitlabProject;
    text += "이 폴더: init됨 — " + gitlab::maskSecrets(report.project) + where;
  }
  // Inputs that cannot be read count as unavailable; why is not shown here.
  auto inputs = WorkflowBootstrap::inputs(pack);
  // The gate is judged even when the record is missing or unreadable, so its verdict does not
  // depend on the branches above.
  report.gate = WorkflowBootstrap::judge(dir, [&]() -> std::expected<WorkflowBootstrap::Inputs, WorkflowError> {
    if (inputs) return *inputs;
    return std::unexpected(WorkflowError::message(std::string(WorkflowBootstrap::kNoPackInputs)));
  });
  text += WorkflowBootstrap::gateText(report.gate);
  return report;
}

}  // namespace quv::workflow::WorkflowSetupStatus
