// The doctor's run: pack, seal, record and GitLab project in turn, then six GitLab reads at once whose outcomes
// the agent, access, protection, label and suggestion steps take apart; the templates are counted on disk.
#include <algorithm>
#include <optional>

#include "engine/base/task_group.h"
#include "engine/workflow/gitlab/gitlab_failure.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/init/bootstrap_inputs.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "engine/workflow/pack/workflow_record.h"
#include "engine/workflow/setup/setup_doctor.h"
#include "engine/workflow/setup/setup_results.h"

namespace quv::workflow::WorkflowSetupDoctor {
namespace {

namespace fs = std::filesystem;
using IssueTransaction::finding;
using IssueTransaction::platformResult;
using SetupResults::one;
using Status = WorkflowCheckResult::Status;
template <typename T>
using Outcome = Platform::Result<T>;

// Makes an error short enough for a suggestion line. A failure marked namesHosts uses its own
// description; everything else goes through the GitLab summary of the full text.
std::string summaryOf(const PlatformError& error) {
  if (error.failure && error.failure->namesHosts) return error.failure->description();
  return gitlab::summary(error.describe());
}

// The six reads of step 6, each its own outcome.
struct Reads {
  // Two layers per member: the optional is empty until its task has written it, and the Outcome
  // inside holds the value or the error. The steps in Run dereference the optional without a
  // check, so readAll() must fill a member before any step uses it.
  std::optional<Outcome<std::string>> user;
  std::optional<Outcome<std::vector<WorkflowSetupProtect::Protected>>> rules;
  std::optional<Outcome<bool>> develop;
  std::optional<Outcome<std::vector<WorkflowSetupLabels::Existing>>> labels;
  std::optional<Outcome<bool>> ciFile;
  std::optional<Outcome<std::int64_t>> hooks;
};

// Starts the six reads together and waits for every one; none stops another.
Reads readAll(const Platform& platform, const Info& info, std::stop_token stop) {
  Reads reads;
  // Six matches the number of start calls below, which do not ask for room first. A further read
  // needs a higher limit too. The tasks share no lock because each one writes a different member
  // of reads.
  TaskGroup<int> group(6, std::move(stop));
  group.start([&](std::stop_token) { reads.user = platform.currentUser(); return 0; });
  group.start([&](std::stop_token) { reads.rules = platform.protectedBranches(); return 0; });
  group.start([&](std::stop_token) {
    // A default branch named develop proves that the branch exists, so no request is spent on it.
    reads.develop = info.defaultBranch == "develop" ? Outcome<bool>(true) : platform.branchExists("develop");
    return 0;
  });
  group.start([&](std::stop_token) { reads.labels = platform.labels(); return 0; });
  group.start([&](std::stop_token) {
    // Without a default branch there is no ref to look on. The false stored here is not reported:
    // settings() leaves out the ci-file line in that case.
    reads.ciFile = info.defaultBranch.empty() ? Outcome<bool>(false)
                                              : platform.fileExists(".gitlab-ci.yml", info.defaultBranch);
    return 0;
  });
  group.start([&](std::stop_token) { reads.hooks = platform.hookCount(); return 0; });
  // The tasks write into the local reads by reference, so the group is drained before the value is
  // returned. The ints they return carry no meaning.
  while (group.next()) {
  }
  return reads;
}

// Looks at the local disk alone, which is why run() can still add this result after the project
// read has failed. The two folders are checked independently, so one result may carry both
// findings.
WorkflowCheckResult templates(const fs::path& dir) {
  WorkflowCheckResult result{std::string(checkTemplates), Status::passed, {}};
  if (mdCount(dir / ".gitlab/issue_templates") == 0) {
    result.findings.push_back(finding("issue_templates_missing",
                                      ".gitlab/issue_templates에 템플릿이 없다 — 다음: WorkflowSetup init"));
  }
  if (mdCount(dir / ".gitlab/merge_request_templates") == 0) {
    result.findings.push_back(finding("mr_templates_missing",
                                      ".gitlab/merge_request_templates에 템플릿이 없다 — 다음: WorkflowSetup init"));
  }
  if (!result.findings.empty()) result.status = Status::failed;
  return result;
}

// The state of one doctor run. It holds references to the caller's directory and platform, so it
// must not outlive that call. The steps return nothing and append to report, so the order of calls
// in run() is the order of the results.
struct Run {
  const fs::path& dir;
  const Platform& platform;
  Report report;

  void add(WorkflowCheckResult result) { report.results.push_back(std::move(result)); }
  void suggestion(std::string name, std::string_view state, std::string message) {
    report.suggestions.push_back({std::move(name), std::string(state), std::move(message)});
  }

  // Finds which recorded agents belong to the current glab user. A user may own several, and the
  // IDs found stay in report.agents, from which run() later builds its summary line. A failed user
  // read is reported as such and never as "no agent".
  void agent(const WorkflowRecord& record, const Reads& reads) {
    if (!*reads.user) return add(platformResult(checkAgent, reads.user->error()));
    for (const auto& [id, entry] : record.agents) {
      if (entry.gitlabUser == **reads.user) report.agents.push_back(id);
    }
    // Sorted so that the output does not depend on the order in which the record holds its agents.
    std::sort(report.agents.begin(), report.agents.end());
    if (report.agents.empty()) {
      return add(one(checkAgent, Status::failed, "agent_none_for_user",
                     "지금 glab 사용자가 등록한 에이전트 ID가 없다 — 다음: WorkflowSetup init (session_agent XXXX)"));
    }
    add(SetupResults::passed(checkAgent));
  }

  // GitLab orders access levels by number and Developer is 30: a level of 30 or 40 passes, while
  // 20 fails and is named in the message.
  void access(const Info& info) {
    if (info.access >= 30) return add(SetupResults::passed(checkAccess));
    add(one(checkAccess, Status::failed, "access_too_low",
            "이 프로젝트에서 glab 사용자의 권한이 Developer 미만이다(수준 " + std::to_string(info.access) +
                ") — 워크플로우의 쓰기 명령은 Developer 이상이어야 한다"));
  }

  // Checks the default branch, and develop when it is a separate existing branch, against the
  // protection rules. With main as default and develop present, both are checked. A problem with a
  // checked branch fails the result, whereas a missing or unreadable develop is merely a
  // suggestion.
  void protection(const Info& info, const Reads& reads) {
    if (!*reads.rules) {
      WorkflowCheckResult result = platformResult(checkProtected, reads.rules->error());
      // Placed in front so that the plain statement comes before the platform's own details.
      result.findings.insert(result.findings.begin(), finding("not_readable", "보호 브랜치를 읽을 수 없다"));
      return add(std::move(result));
    }
    std::vector<std::string> branches;
    std::vector<WorkflowCheckFinding> findings;
    // An empty repository has no branch to check, yet the finding added below still makes the
    // result fail instead of passing with nothing examined.
    if (!info.defaultBranch.empty()) {
      branches.push_back(info.defaultBranch);
    } else {
      findings.push_back(
          finding("no_default_branch", "기본 브랜치가 없다(빈 저장소) — 첫 커밋을 push한 뒤 다시 실행한다"));
    }
    // When develop is the default it is already in the list, and a second entry would report it
    // twice.
    if (info.defaultBranch != "develop") {
      if (!*reads.develop) {
        suggestion("develop", unknown, "develop 브랜치가 있는지 읽지 못했다(" + summaryOf(reads.develop->error()) + ")");
      } else if (**reads.develop) {
        branches.push_back("develop");
      } else {
        suggestion("develop", suggest, "develop 브랜치가 없다 — 새로 만든 워크플로우 프로젝트는 main에서 갈라 develop을 둔다");
      }
    }
    for (const std::string& branch : branches) {
      BranchCheck check = branchFindings(branch, **reads.rules);
      findings.insert(findings.end(), check.findings.begin(), check.findings.end());
      // An unprotected branch comes back with empty info and so gets a finding but no suggestion
      // line.
      if (!check.info.empty()) suggestion("protection:" + branch, ok, check.info + " (보고만 한다)");
    }
    // The status is fixed before findings is moved into the result.
    const Status status = findings.empty() ? Status::passed : Status::failed;
    add({std::string(checkProtected), status, std::move(findings)});
  }

  // Works without a workflow record too: the wanted labels are then computed with no agent IDs,
  // and the taxonomy is still checked. An unusable taxonomy gives blocked, while missing labels
  // give failed.
  void labels(const JObject& taxonomy, const std::optional<WorkflowRecord>& record, const Reads& reads) {
    if (!*reads.labels) return add(platformResult(checkLabels, reads.labels->error()));
    std::vector<std::string> ids;
    if (record) {
      for (const auto& [id, entry] : record->agents) ids.push_back(id);
    }
    auto wanted = WorkflowSetupLabels::desired(taxonomy, ids);
    if (!wanted) return add(one(checkLabels, Status::blocked, "taxonomy_incomplete", wanted.error().description()));
    const std::vector<std::string> missing = WorkflowSetupLabels::missing(*wanted, **reads.labels);
    if (missing.empty()) return add(SetupResults::passed(checkLabels));
    std::string names;
    // Names at most five labels but gives the full count: with seven missing, the text says 7,
    // lists the first five and ends with an ellipsis.
    for (std::size_t i = 0; i < missing.size() && i < 5; ++i) names += (i == 0 ? "" : ", ") + missing[i];
    if (missing.size() > 5) names += ", …";
    add(one(checkLabels, Status::failed, "labels_missing",
            "라벨 " + std::to_string(missing.size()) + "개가 없다(" + names + ") — 다음: WorkflowSetup labels"));
  }

  // Writes suggestions and never a check result, so nothing read here can fail the doctor. A read
  // error becomes the state unknown, which keeps it apart from a setting that is off.
  void settings(const Info& info, const Reads& reads) {
    if (info.pipelineMustSucceed) {
      suggestion("mr-pipeline-must-succeed", ok, "파이프라인이 성공해야 머지할 수 있다");
    } else {
      suggestion("mr-pipeline-must-succeed", suggest,
                 "파이프라인이 성공해야 머지하도록 켜는 것을 권장한다 — WorkflowSetup protect");
    }
    // The sense is reversed compared with the other two settings: here the option being on is what
    // draws a suggestion.
    if (info.autocloseIssues) {
      suggestion("issue-autoclose", suggest,
                 "MR 본문의 Closes #N이 Issue를 자동으로 닫는다 — 끄는 것을 권장한다(done != platform close)");
    } else {
      suggestion("issue-autoclose", ok, "Issue 자동 닫기가 꺼져 있다");
    }
    if (info.discussionsMustResolve) {
      suggestion("mr-discussions-resolved", ok, "토론을 해결해야 머지할 수 있다");
    } else {
      suggestion("mr-discussions-resolved", suggest, "토론 해결 필수는 선택이다(켜기를 제안만 한다)");
    }
    // With no default branch the file was never looked up, so no line is written about it.
    if (!info.defaultBranch.empty()) {
      if (!*reads.ciFile) {
        suggestion("ci-file", unknown, ".gitlab-ci.yml이 있는지 읽지 못했다(" + summaryOf(reads.ciFile->error()) + ")");
      } else if (**reads.ciFile) {
        suggestion("ci-file", ok, info.defaultBranch + "에 .gitlab-ci.yml이 있다");
      } else {
        suggestion("ci-file", suggest,
                   info.defaultBranch + "에 .gitlab-ci.yml이 없다 — 검증기를 돌리는 CI는 WorkflowSetup ci로 만든다");
      }
    }
    if (*reads.hooks) {
      // A forbidden answer gets its own wording because it points to the user's role. Other
      // failures carry their summary.
      suggestion("webhooks", ok, "Webhook " + std::to_string(**reads.hooks) + "개");
    } else if (const auto& failure = reads.hooks->error().failure; failure && failure->code == gitlab::Code::forbidden) {
      suggestion("webhooks", unknown, "Webhook은 Maintainer만 읽을 수 있어 읽지 못했다");
    } else {
      suggestion("webhooks", unknown, "Webhook을 읽지 못했다(" + summaryOf(reads.hooks->error()) + ")");
    }
  }
};

}  // namespace

// Runs the checks in a fixed order and returns early in three cases: an unreadable taxonomy,
// unusable pack inputs, or a failed project read. A failed gate or record does not stop the run,
// so one call can show several problems at once.
Report run(const fs::path& dir, const WorkflowPackContent& pack, const Platform& platform, std::stop_token stop) {
  Run run{dir, platform, {}};
  const std::string* taxonomyBytes = pack.data(WorkflowSetupLabels::taxonomyPath, false);
  auto taxonomy = taxonomyBytes == nullptr ? std::nullopt : std::optional(JSONV::decode(*taxonomyBytes));
  // Three cases share one finding: the pack has no such data, the data does not decode, or the
  // decoded value is not an object. Past this point the object pointer can be dereferenced, as the
  // labels step does.
  if (!taxonomy || !*taxonomy || (*taxonomy)->object() == nullptr) {
    run.add(one(checkPack, Status::blocked, "taxonomy_unreadable", "팩의 분류표를 읽을 수 없다"));
    return run.report;
  }
  auto inputs = WorkflowBootstrap::inputs(pack);
  if (!inputs) {
    run.add(one(checkPack, Status::blocked, "pack_unavailable", inputs.error().description()));
    return run.report;
  }
  std::string gateText;
  WorkflowCheckResult gate = SetupResults::gate(dir, *inputs, checkGate, gateText);
  // Any gate status other than passed, blocked included, is reported as failed, and the doctor
  // goes on to the next check.
  if (gate.status != Status::passed) gate.status = Status::failed;
  run.add(std::move(gate));

  std::optional<WorkflowRecord> record;
  // The read has two layers: an error means the record could not be read, and an empty value means
  // there is none. They get different findings, and the first masks secrets in the error text.
  if (auto read = WorkflowRecord::read(dir); !read) {
    run.add(one(checkRecord, Status::failed, "workflow_record_unreadable", gitlab::maskSecrets(read.error().description())));
  } else if (!*read) {
    run.add(one(checkRecord, Status::failed, "workflow_not_initialized",
                ".quv/workflow.json가 없다 — 다음: WorkflowSetup init (session_agent XXXX)", ".quv/workflow.json"));
  } else {
    run.add(SetupResults::passed(checkRecord));
    record = std::move(**read);
  }

  const auto info = platform.info();
  // The later GitLab steps need the project's settings, so they are left out here. The template
  // check needs no network and still runs.
  if (!info) {
    run.add(platformResult(checkProject, info.error()));
    run.add(templates(dir));
    return run.report;
  }
  run.add(SetupResults::passed(checkProject));
  run.report.project = info->path;

  const Reads reads = readAll(platform, *info, std::move(stop));
  // Without a record there are no agents to match, and the record check has already failed, so no
  // agent result is added.
  if (record) run.agent(*record, reads);
  run.access(*info);
  run.protection(*info, reads);
  run.labels(*(*taxonomy)->object(), record, reads);
  run.add(templates(dir));
  run.settings(*info, reads);
  if (!info->path.empty()) run.report.info += "  GitLab 프로젝트: " + gitlab::maskSecrets(info->path) + "\n";
  // Filled by the agent step, so this line must be built after it. Two IDs are joined with a comma
  // and a space.
  if (!run.report.agents.empty()) {
    std::string ids;
    for (const std::string& id : run.report.agents) ids += (ids.empty() ? "" : ", ") + id;
    run.report.info += "  내 에이전트 ID: " + ids + "\n";
  }
  return run.report;
}

}  // namespace quv::workflow::WorkflowSetupDoctor
