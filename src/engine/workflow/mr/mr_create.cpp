/*
 * Creates a merge request from a title and a description file, and reports each outcome as a
 * single write result. Input is settled first: the description, then the source branch, then the
 * target, which may depend on the source. A plan run stops after the preview; otherwise the
 * request is created and read back, and success is reported only when the stored branches match.
 * The report is filled along the way, so an early end still carries what was known by then.
 */
#include "engine/workflow/mr/mr_create.h"

#include <algorithm>

#include "engine/base/go_quote.h"
#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/mr/mr_body_file.h"

namespace quv::workflow::WorkflowMR {
namespace {

using Status = WorkflowCheckResult::Status;

// Takes the report by value so that callers can move theirs in and return the result directly;
// each path out of create ends here with exactly one write result.
Report finished(Report report, WorkflowCheckResult::Status status, std::string code = {}, std::string message = {}) {
  report.results.push_back(result(writeCheck, status, std::move(code), std::move(message)));
  return report;
}

std::string previewOf(const std::string& title, const std::string& source, const std::string& target,
                      const std::string& reason, const std::string& description) {
  std::string out = "미리보기 — Merge Request 새로 만들기\n";
  out += "  제목: " + gitlab::maskSecrets(title) + "\n";
  out += "  가지: " + source + " → " + target + "\n";
  if (!reason.empty()) out += "  대상: " + target + " (" + reason + ")\n";
  out += "  본문: " + std::to_string(std::count(description.begin(), description.end(), '\n')) + "줄\n";
  return out;
}

}  // namespace

// Returns the target and the reason to show for it, which is empty when the default branch is the
// plain choice. Only a failure to read the default branch is an error, since no target can be
// named without it.
std::expected<std::pair<std::string, std::string>, gitlab::Failure> chooseTarget(const gitlab::MRPlatform& platform,
                                                                                 const std::string& source) {
  const auto fallback = platform.defaultBranch();
  if (!fallback) return std::unexpected(fallback.error());
  // Without this test the integration branch would be offered itself as its target.
  if (source == *fallback || source == integrationBranch) return std::pair(*fallback, std::string());
  const auto integration = platform.branchExists(std::string(integrationBranch));
  // A failed lookup is not fatal: the default branch is used and the reason says why, so the
  // preview shows the choice was a fallback.
  if (!integration) {
    return std::pair(*fallback, "develop 가지를 확인하지 못해 기본 가지를 쓴다: " + summaryOf(integration.error()));
  }
  if (*integration) return std::pair(std::string(integrationBranch), std::string("기능 가지는 통합 가지로 올린다; --target으로 바꾼다"));
  return std::pair(*fallback, std::string());
}

// Adds the push command only when the error names source_branch and also says, in Korean or
// English, that it does not exist. Other errors, including different complaints about
// source_branch, come back as their plain summary.
std::string createFailedMessage(const gitlab::Failure& error, const std::string& source) {
  const std::string s = summaryOf(error);
  const bool unknownSource = s.find("source_branch") != std::string::npos &&
                             (s.find("존재하지 않") != std::string::npos ||
                              text::lowercased(s).find("does not exist") != std::string::npos);
  if (!unknownSource) return s;
  return s + " — 가지 " + text::goQuote(source) + "가 GitLab에 없다: git push -u origin " + source +
         "로 올린 뒤 같은 create를 다시 부른다";
}

Report create(const gitlab::MRPlatform& platform, const std::string& title, const std::string& bodyFile,
              const std::string& source, const std::string& target, bool plan, const std::filesystem::path& project,
              const BranchLookup& branch) {
  Report report{.mode = "create"};
  const auto bytes = readBodyFile(project, bodyFile);
  if (!bytes) {
    return finished(std::move(report), Status::blocked, "unreadable_body",
                    "본문 파일을 읽지 못했다: " + gitlab::maskSecrets("open " + bodyFile + ": " + bytes.error()));
  }
  // Invalid UTF-8 is repaired once, before both the preview and the request, so the two work from
  // the same text.
  const std::string description = text::repairUTF8(*bytes);

  std::string from = source;
  if (from.empty()) {
    // The lookup may be an empty callback, so it is tested before the call; no callback, no answer
    // and an empty name all end as source_unknown.
    const auto current = branch ? branch(project) : std::nullopt;
    if (!current || current->empty()) {
      return finished(std::move(report), Status::blocked, "source_unknown",
                      "현재 가지를 읽지 못했다: --source/--ref에 가지 이름을 준다");
    }
    from = *current;
  }
  std::string to = target;
  std::string reason;
  // The branch lookups run only when no target was given; a target from the caller is taken as it
  // stands and has no reason.
  if (to.empty()) {
    const auto chosen = chooseTarget(platform, from);
    if (!chosen) {
      return finished(std::move(report), Status::blocked, "target_unknown",
                      "대상 가지를 정하지 못했다: " + summaryOf(chosen.error()));
    }
    std::tie(to, reason) = *chosen;
    report.target = to;
    report.targetReason = reason;
  } else {
    report.target = to;
  }
  report.preview = previewOf(title, from, to, reason, description);
  // The last exit before anything is written. A plan run has still read the file and may have
  // queried branches, so its failures on those steps are real ones.
  if (plan) return finished(std::move(report), Status::passed);

  const auto made = platform.createMergeRequest({from, to, title, description});
  if (!made) {
    return finished(std::move(report), Status::failed, "create_failed", createFailedMessage(made.error(), from));
  }
  // Recorded before the read-back, so a report that ends blocked below still tells that the merge
  // request exists and under which number.
  report.wrote = true;
  report.iid = made->iid;
  const std::string iid = "!" + std::to_string(made->iid);
  const auto back = platform.mergeRequestDetail(made->iid);
  if (!back) {
    return finished(std::move(report), Status::blocked, "readback_failed",
                    iid + "를 만들었지만 다시 읽지 못했다: " + summaryOf(back.error()));
  }
  report.mergeRequest = *back;
  if (back->sha.empty()) return finished(std::move(report), Status::blocked, "readback_no_sha", iid + "에 head SHA가 없다");
  // The stored branches are compared with the resolved names, not the parameters, because source
  // and target may have been empty.
  if (back->sourceBranch != from || back->targetBranch != to) {
    return finished(std::move(report), Status::blocked, "readback_mismatch",
                    iid + "의 가지가 " + back->sourceBranch + " → " + back->targetBranch + "다(요청: " + from + " → " +
                        to + ")");
  }
  return finished(std::move(report), Status::passed);
}

}  // namespace quv::workflow::WorkflowMR
