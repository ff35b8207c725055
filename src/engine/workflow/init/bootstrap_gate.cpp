/*
 * Reads the two seal files, settles on one state and turns that state into text or a check result.
 * judge first decides by presence alone, then by readability, and only then asks for the inputs
 * and compares contents, so each later step can rely on what the earlier ones ruled out. gateText
 * and gateResult work from the finished Status and share the next-step texts of gateNext.
 */
#include "engine/workflow/init/bootstrap_gate.h"

#include <algorithm>

#include "engine/workflow/init/bootstrap_files.h"
#include "engine/workflow/init/bootstrap_pending.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow::WorkflowBootstrap {
namespace {

namespace fs = std::filesystem;

// One seal file as found: absent (false, no bytes), there but unreadable (true, no bytes), or read
// (true, bytes).
struct Read {
  bool present = false;
  std::optional<std::string> bytes;
};

// Adds a finding exactly when something is there but its bytes could not be had; an absent file
// adds none. judge relies on this when it takes an empty finding list to mean that both present
// files have bytes.
Read readStep(const fs::path& dir, std::string_view relative, std::vector<WorkflowCheckFinding>& findings) {
  const fs::path path = dir / relative;
  const auto type = lstat(path);
  if (!type) return {};
  const auto unreadable = [&](std::string message) {
    findings.push_back({std::string(codeUnreadable), std::string(relative), std::move(message)});
    return Read{true, std::nullopt};
  };
  // lstat looks at the last component only, so the folders above it need symlinkInPath.
  if (*type != fs::file_type::regular || symlinkInPath(dir, relative)) {
    return unreadable("일반 파일이 아니다(심볼릭 링크·폴더 등)");
  }
  std::optional<std::string> bytes = readSealFile(dir, relative);
  if (!bytes) return unreadable("읽지 못했다");
  return {true, std::move(bytes)};
}

}  // namespace

// Keyed by the state strings, so a new state needs an entry here. Without one gateText leaves the
// next-step line blank and gateResult shows the bare state name.
const std::map<std::string, std::string, std::less<>>& gateNext() {
  static const std::map<std::string, std::string, std::less<>> next{
      {std::string(uninitialized),
       "봉인 파일이 둘 다 없고 PROJECT-INITIALIZATION.md가 있다 — 일반 작업 전 PROJECT-INITIALIZATION.md 절차 — quv "
       "workflow init이 따른다(초기화 Issue·모드·사전 검증 뒤 BOOTSTRAP.md). bootstrap만으로는 봉인하지 않는다"},
      {std::string(required), "봉인 파일이 둘 다 없다 — 일반 작업 전 quv workflow bootstrap (init한 저장소가 아니면 quv workflow init)"},
      {std::string(partial),
       "봉인 파일이 하나만 있다 — 일반 작업을 시작하지 않는다. 사람이 다시 만들기로 정하면 quv workflow bootstrap "
       "--rebootstrap --reason <사유>"},
      {std::string(invalid),
       "봉인 파일이 둘 다 있지만 검증·cross-check를 통과하지 못했다 — 일반 작업을 시작하지 않는다. 사람이 다시 "
       "만들기로 정하면 quv workflow bootstrap --rebootstrap --reason <사유>"},
      {std::string(complete), "두 파일의 schema 검증과 cross-check 통과 (operational-qualified·task-authorized는 아니다)"},
  };
  return next;
}

Status judge(const fs::path& dir, const InputsProvider& inputs) {
  Status status;
  status.initialization = lstat(dir / initializationPath).has_value();
  std::vector<WorkflowCheckFinding> readFindings;
  Read binding = readStep(dir, bindingPath, readFindings);
  Read lock = readStep(dir, lockPath, readFindings);
  status.binding = binding.present;
  status.lock = lock.present;
  status.bindingBytes = std::move(binding.bytes);
  status.lockBytes = std::move(lock.bytes);
  // Half of a first seal cut short is not there yet: the folder reads as it was before that seal.
  if (status.binding && !status.lock && status.bindingBytes && cutShort(dir, *status.bindingBytes)) {
    // The bytes go with the flag, so no project_id is taken from the half and the state becomes
    // one of the two for an unsealed folder.
    status.binding = false;
    status.bindingBytes.reset();
  }
  if (status.bindingBytes) {
    // Decoded here only to show the project_id. Bytes that do not decode leave it empty, and check
    // reports them later.
    if (const auto decoded = JSONV::decode(*status.bindingBytes); decoded && decoded->object() != nullptr) {
      const JV* id = (*decoded->object())["project_id"];
      if (id != nullptr && id->string() != nullptr) status.projectID = *id->string();
    }
  }

  if (!status.binding && !status.lock) {
    status.state = status.initialization ? uninitialized : required;
    return status;
  }
  // Exactly one is there. This comes before the unreadable case, so a lone file that cannot be
  // read is still "partial", with the absent file as its only finding.
  if (status.binding != status.lock) {
    status.state = partial;
    status.findings.push_back({"missing", std::string(status.binding ? lockPath : bindingPath),
                               "하나만 있다(partial bootstrap은 bootstrap-complete가 아니다)"});
    return status;
  }
  // Both files are there from here on, and a finding means at least one has no bytes to check.
  if (!readFindings.empty()) {
    status.state = invalid;
    status.findings = std::move(readFindings);
    return status;
  }
  const auto read = inputs();
  if (!read) {
    status.state = invalid;
    status.findings.push_back(
        {std::string(codeInputs), std::nullopt, "bootstrap 입력을 읽지 못해 검증하지 못했다: " + read.error().description()});
    return status;
  }
  // Both optionals hold bytes here: each file is present and neither left a read finding.
  status.findings = check(*read, *status.bindingBytes, *status.lockBytes);
  status.state = status.findings.empty() ? complete : invalid;
  return status;
}

std::string gateText(const Status& status) {
  std::string out = "Bootstrap Gate(AGENTS.md §3.1): " + status.state;
  if (!status.projectID.empty() && status.state != partial) out += " — project_id " + status.projectID;
  out += "\n  ";
  if (const auto next = gateNext().find(status.state); next != gateNext().end()) out += next->second;
  out += '\n';
  for (const WorkflowCheckFinding& finding : status.findings) {
    out += "    - ";
    if (finding.path) out += *finding.path + " ";
    out += finding.code + " — " + finding.message + "\n";
  }
  return out;
}

WorkflowCheckResult gateResult(std::string_view validator, const Status& status) {
  if (status.state == complete) return {std::string(validator), WorkflowCheckResult::Status::passed, {}};
  std::string code = "state_" + status.state;
  // Finding codes use underscores: "bootstrap-required" becomes "state_bootstrap_required".
  std::ranges::replace(code, '-', '_');
  const auto next = gateNext().find(status.state);
  std::vector<WorkflowCheckFinding> findings{
      {std::move(code), std::nullopt, next != gateNext().end() ? next->second : status.state}};
  findings.insert(findings.end(), status.findings.begin(), status.findings.end());
  return {std::string(validator), WorkflowCheckResult::Status::blocked, std::move(findings)};
}

}  // namespace quv::workflow::WorkflowBootstrap
