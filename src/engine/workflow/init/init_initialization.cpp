/*
 * Takes a project without a seal from the pack's documents to a checked initialization record.
 * docs supplies the texts that mode compares with the repository and the compiled schema that
 * preCheck applies. identity and mode each return a value paired with a check result, and the
 * value is empty unless that check passed. They report blocked when no answer can be settled,
 * while preCheck reports failed for a record it found wrong.
 */
#include "engine/workflow/init/init_initialization.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/base/files.h"
#include "engine/base/joined.h"
#include "engine/base/isotime.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/init/initialization_tree.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow::WorkflowInit {
namespace fs = std::filesystem;
using Status = WorkflowCheckResult::Status;

namespace {

WorkflowCheckResult blocked(std::string_view validator, std::string code, std::string message,
                            std::optional<std::string> path = std::nullopt) {
  return {std::string(validator), Status::blocked, {{std::move(code), std::move(path), std::move(message)}}};
}

// A repository document as a regular file of at most kModeReadLimit bytes, its links resolved first; a
// FIFO, device, folder, oversized or missing file is nothing.
std::optional<std::string> readDocument(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  // canonical also fails when the file or a link's target does not exist, so a missing document
  // ends here; the size and file kind limits then apply to the link's target, not to the link.
  const fs::path resolved = fs::canonical(dir / name, ec);
  if (ec) return std::nullopt;
  auto read = files::readRegularFile(resolved, kModeReadLimit);
  if (!read) return std::nullopt;
  return std::move(*read);
}

}  // namespace

std::expected<Docs, WorkflowError> docs(const WorkflowPackContent& pack) {
  std::map<std::string, std::string, std::less<>> documents;
  for (std::string_view path : {initializationDoc, bootstrapDoc, WorkflowInitialization::templatePath}) {
    // These texts come from applied(), the corrected pack, and the first one missing ends the call
    // with its path in the message.
    const auto found = pack.applied().find(std::string(path));
    if (found == pack.applied().end()) {
      return std::unexpected(WorkflowError::message("팩에 " + std::string(path) + "가 없다"));
    }
    documents.emplace(path, found->second);
  }
  const std::string schemaPath(WorkflowInitialization::schemaPath);
  // The schema alone is taken from originals(), the uncorrected pack. A missing entry, text that
  // does not decode and a schema that does not compile each give their own message.
  const auto found = pack.originals().find(schemaPath);
  if (found == pack.originals().end()) return std::unexpected(WorkflowError::message("팩에 " + schemaPath + "가 없다"));
  auto parsed = JSONV::decode(found->second);
  if (!parsed) return std::unexpected(WorkflowError::message(schemaPath + ": " + parsed.error().description));
  auto compiled = JSchema::make(*parsed);
  if (!compiled) return std::unexpected(WorkflowError::message(schemaPath + ": " + compiled.error().description()));
  return Docs{std::move(documents), std::move(*compiled)};
}

Identity identity(const fs::path& dir, const Git& git, std::stop_token stop) {
  constexpr std::string_view name = "identity";
  auto head = git.head(dir, stop);
  if (!head) return {{}, blocked(name, "git_failed", describe(head.error()))};
  // A repository without commits arrives here as an empty HEAD rather than an error, and it has no
  // revision that a rollback could return to.
  if (head->empty()) {
    return {{}, blocked(name, "head_missing",
                        "커밋이 하나도 없어 되돌릴 리비전을 정할 수 없다 — 첫 커밋을 만든 뒤 다시 실행한다")};
  }
  auto changed = git.changed(dir, stop);
  if (!changed) return {{}, blocked(name, "git_failed", describe(changed.error()))};
  if (!changed->empty()) {
    // The names are sorted and cut to five to keep the message short, but the count comes from the
    // uncut list: with 7 changed files the message says 7 and names the first 5 in path order.
    std::vector<std::string> sorted = *changed;
    std::ranges::sort(sorted);
    sorted.resize(std::min<std::size_t>(sorted.size(), 5));
    const std::string listed = text::joined(sorted, ", ");
    return {{}, blocked(name, "worktree_changed",
                        "커밋하지 않은 추적 파일 변경이 " + std::to_string(changed->size()) + "개 있다(" + listed +
                            ") — 되돌릴 리비전(HEAD)이 지금 트리를 담지 못한다. 커밋하거나 되돌린 뒤 다시 실행한다")};
  }
  return {std::move(*head), {std::string(name), Status::passed, {}}};
}

Mode mode(const fs::path& dir, std::string_view state, const std::map<std::string, std::string, std::less<>>& documents,
          std::string_view release) {
  constexpr std::string_view name = "mode";
  if (state == WorkflowBootstrap::uninitialized) {
    for (std::string_view doc : {initializationDoc, bootstrapDoc}) {
      const auto pack = documents.find(doc);
      const std::optional<std::string> ours = readDocument(dir, doc);
      // Absent on both sides counts as the same; otherwise the repository's copy must exist and
      // match byte for byte, so even a changed line ending blocks.
      const bool same = pack == documents.end() ? !ours : ours && *ours == pack->second;
      if (!same) {
        return {{}, blocked(name, "template_provenance_unproven",
                            "template-derived-project인데 " + std::string(doc) + "가 없거나 팩(" + std::string(release) +
                                ")의 원문과 다르다 — 템플릿 revision을 증명할 수 없어 멈춘다",
                            std::string(doc))};
      }
    }
    return {std::string(WorkflowInitialization::modeDerived), {std::string(name), Status::passed, {}}};
  }
  if (state == WorkflowBootstrap::required) {
    if (!readDocument(dir, bootstrapDoc)) {
      return {std::string(WorkflowInitialization::modeCopy), {std::string(name), Status::passed, {}}};
    }
    return {{}, blocked(name, "mode_ambiguous",
                        std::string(bootstrapDoc) + "는 있고 " + std::string(initializationDoc) +
                            "는 없다 — 두 모드 어느 것도 정확히 맞지 않아 멈춘다(PROJECT-INITIALIZATION.md Step 2)",
                        std::string(bootstrapDoc))};
  }
  return {{}, blocked(name, "mode_none", "봉인 상태 " + std::string(state) + "에는 초기화 모드가 없다")};
}

WorkflowInitialization::Selection selection(const WorkflowBootstrap::Inputs& inputs) {
  WorkflowInitialization::Selection chosen;
  chosen.platform = "gitlab";
  chosen.executionVariant = "T3";
  // Only the consumers vary between projects; they keep the order of the input, and a list holding
  // nothing but "openwebui" becomes empty.
  for (const std::string& consumer : inputs.consumers) {
    if (consumer != "openwebui") chosen.consumers.push_back(consumer);
  }
  chosen.runtime = true;
  chosen.development = true;
  chosen.tools = false;
  return chosen;
}

std::string authorization(std::string_view approval, std::string_view user, std::chrono::system_clock::time_point at) {
  return "human confirmation (" +
         std::string(approval == "--yes" ? "--yes of a command the human gave" : "y on a terminal") +
         ") by GitLab user " + std::string(user) + " at " + isotime::formatSeconds(at);
}

WorkflowCheckResult preCheck(std::string_view validator, const JSchema& schema,
                             const WorkflowInitialization::Record& record, const fs::path& dir) {
  WorkflowCheckResult result{std::string(validator), Status::passed, {}};
  // The checks run on the marshalled text rather than on the structure, so the schema and the
  // rules both judge the same bytes.
  const std::string bytes = record.marshal();
  auto parsed = JSONV::decode(bytes);
  if (!parsed) {
    result.status = Status::failed;
    result.findings.push_back({"record_unreadable", std::nullopt, "record is not JSON"});
    return result;
  }
  for (JSchemaFinding& finding : schema.validate(*parsed)) {
    result.findings.push_back({"schema:" + finding.keyword, std::nullopt, std::move(finding.message)});
  }
  // Runs even when the schema already had findings, so one pass reports both kinds; the status is
  // settled below, after both have added theirs.
  if (auto verdict = WorkflowInitialization::validateThrowing(bytes, dir); !verdict) {
    result.findings.push_back({"validation_failed", std::nullopt, verdict.error().description});
  }
  if (!result.findings.empty()) result.status = Status::failed;
  return result;
}

}  // namespace quv::workflow::WorkflowInit
