/*
 * Seals a workflow project by building the two seal files from the pack's inputs and a project id,
 * then writing them, leaving them alone or remaking them. One Run carries the state: each step in
 * go adds its result to the shared report, and a failed step ends the run before the next. The
 * gate's first judgement decides the path: no seal files leads to firstWrite, existing ones to
 * keep, or to remake when rebootstrap is set. Its saved bytes also serve the diff and the record
 * entry, so they must not be refreshed in between. Paths that write, or find the seal complete or
 * identical, end by judging the folder again.
 */
#include "engine/workflow/setup/setup_bootstrap.h"

#include "engine/base/isotime.h"
#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/init/bootstrap_inputs.h"
#include "engine/workflow/init/bootstrap_writer.h"
#include "engine/workflow/init/init_record_update.h"
#include "engine/workflow/pack/workflow_pack_embedded.h"
#include "engine/workflow/setup/setup_results.h"

namespace quv::workflow::WorkflowSetupBootstrap {
namespace {

namespace fs = std::filesystem;
using namespace WorkflowBootstrap;
using SetupResults::one;
using Verdict = WorkflowBootstrap::Status;
using Status = WorkflowCheckResult::Status;

constexpr std::string_view kRecordPath = WorkflowRecord::path;
constexpr std::string_view kNeedsReason = "rebootstrap에는 사람이 다시 만들기로 정한 사유 reason이 필요하다";
constexpr std::string_view kReasonAlone = "reason은 rebootstrap과 함께만 쓴다";
constexpr std::string_view kNotInitialized =
    "이 폴더는 init한 워크플로우 프로젝트가 아니다(설치 기록이 없다) — 저장소 최상위에서 init을 먼저 한다";
constexpr std::string_view kSealExists =
    "봉인 파일이 이미 있어 멈춘다(덮어쓰지 않는다). 사람이 다시 만들기로 정하면 rebootstrap과 reason으로 다시 실행한다";
constexpr std::string_view kNotConfirmedRebootstrap = "사람이 위 차이를 확인하고 분명한 yes를 한 뒤 confirm:true로 다시 실행한다";
constexpr std::string_view kRecordFailed = "봉인은 다시 만들었지만 사유를 기록하지 못했다: ";

// Takes the number from maxReasonChars, so the message follows the limit: 500 gives "500자".
std::string reasonTooLong() { return "reason은 한 줄, " + std::to_string(maxReasonChars) + "자 이하다"; }

// One run: the report grows as the steps go; a step that returns false ends the run.
struct Run {
  // run fills these fields by position, so their order must match the initializer there. The
  // references point at run's arguments.
  const fs::path& dir;
  const WorkflowPackContent& pack;
  const Hooks& hooks;
  bool plan;
  bool approved;
  Report report;
  // Empty until readInputs has passed; provider, build and the write all depend on it.
  Inputs inputs;
  Verdict status;  // the first judgement
  Seal seal;

  void add(WorkflowCheckResult result) { report.results.push_back(std::move(result)); }

  bool checkReason(std::string_view reason) {
    const std::string_view trimmed = text::trim(reason, text::TrimSet::whitespacesAndNewlines);
    // add returns nothing, so the comma lets one return both record the result and yield false. A
    // reason of blanks alone counts as no reason.
    if (report.rebootstrap && trimmed.empty()) return add(one(checkUsage, Status::blocked, "usage", kNeedsReason)), false;
    if (!report.rebootstrap && !trimmed.empty()) return add(one(checkUsage, Status::blocked, "usage", kReasonAlone)), false;
    // The limit counts user-perceived characters, not bytes, so Korean text gets the full 500.
    // Line breaks inside the trimmed reason are refused to keep it on one line.
    if (text::graphemeCount(trimmed) > maxReasonChars || trimmed.find_first_of("\r\n") != std::string_view::npos) {
      return add(one(checkUsage, Status::blocked, "usage", reasonTooLong())), false;
    }
    // Masked before it is stored; the info text and the record entry both take the reason from
    // here and not from the argument.
    report.reason = gitlab::maskSecrets(trimmed);
    return true;
  }

  std::optional<WorkflowRecord> readRecord() {
    const std::string path(kRecordPath);
    auto record = WorkflowRecord::read(dir);
    if (!record) {
      add(one(checkRecord, Status::blocked, "workflow_record_unreadable", record.error().description(), path));
      return std::nullopt;
    }
    // Two layers: the outer one fails when the record cannot be read, the inner one is empty when
    // there is no record.
    if (!*record) {
      add(one(checkRecord, Status::blocked, "not_initialized", kNotInitialized, path));
      return std::nullopt;
    }
    const WorkflowRecord::Pack& installed = (*record)->pack;
    // Both the pack name and the distribution digest must match. The version appears in the
    // message but is not compared, so equal versions with different digests are refused.
    if (installed.name != WorkflowPackEmbedded::name || installed.distributionDigest != pack.pin().distributionDigest) {
      const std::string message = "이 저장소는 " + installed.name + " " + installed.version + "로 init됐다(원본 " +
                                  installed.distributionDigest + "). 지금 앱의 팩은 " +
                                  std::string(WorkflowPackEmbedded::name) + " " + pack.version() +
                                  "다. 다른 원본 릴리스로 옮기는 upgrade는 아직 없다";
      add(one(checkRecord, Status::blocked, "pack_differs", message, path));
      return std::nullopt;
    }
    add(SetupResults::passed(checkRecord));
    return std::move(**record);
  }

  bool readInputs() {
    auto read = WorkflowBootstrap::inputs(pack);
    if (!read) return add(one(checkInputs, Status::blocked, codeInputs, read.error().description())), false;
    inputs = std::move(*read);
    add(SetupResults::passed(checkInputs));
    return true;
  }

  // Hands judge the inputs already read, so the first and the last judgement use the same ones.
  // The lambda captures this, so it must not be used after the Run is gone.
  InputsProvider provider() const {
    return [this]() -> std::expected<Inputs, WorkflowError> { return inputs; };
  }

  void finish() {
    // Judged anew from the folder and kept apart from status, which must go on holding the state
    // before the write.
    const Verdict now = judge(dir, provider());
    report.info += gateText(now);
    add(gateResult(checkSeal, now));
    report.state = now.state;
  }

  void summary() {
    std::string line = "봉인 전 상태: " + report.stateBefore;
    if (!status.projectID.empty()) line += " (봉인 project_id " + status.projectID + ")";
    line += " · 이번 project_id " + report.projectID + " · 원본 " + inputs.releaseVersion + " " +
            inputs.distributionDigest + "\n";
    report.info += line;
  }

  // When replacing, the bytes seen at the first judgement go along with the write; a first write
  // passes none. written and wrote are set only after success.
  bool writeSeal(bool replace) {
    const std::optional<std::string> none;
    auto done = WorkflowBootstrap::write(dir, seal, inputs, replace ? status.bindingBytes : none,
                                         replace ? status.lockBytes : none, replace);
    if (!done) return add(one(checkWrite, Status::failed, "write_failed", done.error().description)), false;
    report.written = {std::string(bindingPath), std::string(lockPath)};
    report.wrote = true;
    return true;
  }

  void firstWrite() {
    // Tested before approved, which is what makes plan win when both are set.
    if (plan) {
      report.info += "두 봉인 파일을 새로 쓴다: " + std::string(bindingPath) + ", " + std::string(lockPath) + "\n" +
                     std::string(SetupResults::planStop);
      return;
    }
    if (!approved) return add(one(checkConfirm, Status::blocked, SetupResults::notConfirmedCode, SetupResults::notConfirmed));
    if (!writeSeal(false)) return;
    add(SetupResults::passed(checkWrite));
    finish();
  }

  // Handles existing seal files without rebootstrap and writes nothing. A seal that is not
  // complete blocks the run, also when just one of the two files is there.
  void keep() {
    if (status.state != complete) {
      report.info += gateText(status);
      WorkflowCheckResult result = one(checkSeal, Status::blocked, "seal_exists", kSealExists);
      // The gate's own findings follow, so the reader sees what is wrong with the seal and not
      // just that it exists.
      result.findings.insert(result.findings.end(), status.findings.begin(), status.findings.end());
      return add(std::move(result));
    }
    report.info += "이미 bootstrap-complete — 두 파일을 그대로 둔다\n";
    // A different project id does not fail the run; the sealed one stays and the difference is
    // only mentioned.
    if (status.projectID != report.projectID) {
      report.info += "  (봉인 project_id " + status.projectID + ", 이번에 정한 값 " + report.projectID +
                     " — 바꾸려면 사람 결정 뒤 rebootstrap)\n";
    }
    finish();
  }

  bool record() {
    // The entry ties the old lock to the new one by digest. The old digest comes from
    // status.lockBytes, which still holds the content from before the write.
    const WorkflowRecord::Rebootstrap entry{isotime::formatSeconds((hooks.clock ? *hooks.clock : Clock::system()).now()),
                                            report.reason, seal.projectID, lockDigest(status.lockBytes), seal.lockDigest};
    const RecordUpdate& update = hooks.update ? hooks.update : RecordUpdate(WorkflowInit::updateRecord);
    // Appends, so entries of earlier remakes stay in the record.
    auto done = update(dir, [&](WorkflowRecord& r) { r.rebootstraps.push_back(entry); });
    // The new seal is already on disk by now and is not rolled back; wrote stays true and written
    // lists the two seal files but not the record.
    if (!done) {
      add(one(checkWrite, Status::failed, "record_write_failed", std::string(kRecordFailed) + done.error().description(),
              std::string(kRecordPath)));
      return false;
    }
    report.written.emplace_back(kRecordPath);
    return true;
  }

  void remake() {
    report.changes = diff(status.bindingBytes, status.lockBytes, seal);
    // Compares whole bytes, not values. Identical files mean no write, no confirmation and no
    // record entry, just the closing judgement.
    if (status.bindingBytes == seal.binding && status.lockBytes == seal.lock) {
      report.info += "rebootstrap: 지금 파일과 같은 내용이다 — 쓰지 않는다\n";
      return finish();
    }
    report.info += "rebootstrap — 사유: " + report.reason + "\n  바뀌는 값 (" + std::to_string(report.changes.size()) + "):\n";
    for (const Change& change : report.changes) {
      report.info += "    " + change.field + ": " + change.before + " → " + change.after + "\n";
    }
    // The bytes differ, or the run would have ended above, so an empty list of changes means that
    // only the formatting differs.
    if (report.changes.empty()) report.info += "    (값은 같고 서식만 다르다)\n";
    if (plan) {
      report.info += SetupResults::planStop;
      return;
    }
    if (!approved) return add(one(checkConfirm, Status::blocked, SetupResults::notConfirmedCode, kNotConfirmedRebootstrap));
    add(SetupResults::passed(checkConfirm));
    // The seal comes first, and the short circuit skips the record if that write failed, so no
    // entry tells of a remake that did not happen.
    if (!writeSeal(true) || !record()) return;
    add(SetupResults::passed(checkWrite));
    finish();
  }

  void go(const std::optional<std::string>& projectID, std::string_view reason) {
    if (!checkReason(reason)) return;
    const std::optional<WorkflowRecord> record = readRecord();
    if (!record) return;
    ResolvedProjectID id = resolveProjectID(projectID, record->gitlabProject);
    // Read before the next line moves the result away.
    const bool idPassed = id.result.status == Status::passed;
    add(std::move(id.result));
    if (!idPassed) return;
    report.projectID = id.id;
    if (!readInputs()) return;
    status = judge(dir, provider());
    report.stateBefore = status.state;
    // This state ends the run before a seal is built, with the gate's text as the explanation.
    if (status.state == uninitialized) {
      report.info += gateText(status);
      return add(gateResult(checkSeal, status));
    }
    Built built = build(inputs, report.projectID);
    if (!built.seal) return add({std::string(checkSeal), Status::failed, std::move(built.findings)});
    seal = std::move(*built.seal);
    summary();
    // With neither file present, a rebootstrap run takes this path too, as there is no old seal to
    // compare or record. One file is enough to go on to keep or remake.
    if (!status.binding && !status.lock) return firstWrite();
    if (!report.rebootstrap) return keep();
    remake();
  }
};

}  // namespace

Report run(const fs::path& dir, const WorkflowPackContent& pack, const std::optional<std::string>& projectID,
           bool rebootstrap, std::string_view reason, bool plan, bool approved, const Hooks& hooks) {
  Run state{dir, pack, hooks, plan, approved, {}, {}, {}, {}};
  // Must be set before go, whose first step checks the reason against it.
  state.report.rebootstrap = rebootstrap;
  // Declared out here so that a lock, once taken, is held until run returns and covers the reads,
  // the judgement and the writes in go.
  std::optional<WorkflowInit::WriteLock> lock;
  if (!SetupResults::lockForWriting(lock, dir, plan, approved, {std::string(bindingPath), std::string(kRecordPath)},
                                    checkWrite, state.report.results)) {
    return std::move(state.report);
  }
  state.go(projectID, reason);
  return std::move(state.report);
}

}  // namespace quv::workflow::WorkflowSetupBootstrap
