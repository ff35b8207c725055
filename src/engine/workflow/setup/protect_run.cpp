// The protect action's run: pack inputs and the Bootstrap Gate, the settings and rules read, the plan and
// its preview, the confirmation, the undo record, the changes one by one and the read-back.
#include <algorithm>
#include <map>
#include <set>

#include "engine/workflow/gitlab/gitlab_client_calls.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/init/bootstrap_inputs.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "engine/workflow/setup/setup_protect.h"
#include "engine/workflow/setup/setup_results.h"
#include "engine/workflow/setup/setup_undo.h"

namespace quv::workflow::WorkflowSetupProtect {
namespace {

namespace fs = std::filesystem;
using IssueTransaction::finding;
using IssueTransaction::platformResult;
using SetupResults::one;
using Status = WorkflowCheckResult::Status;

// Planned next to the default branch when the caller names no branches and it exists.
constexpr std::string_view kDevelop = "develop";
constexpr std::string_view kUndoFailed = "되돌리기 기록을 남기지 못해 바꾸지 않았다: ";
constexpr std::string_view kNoGit = "저장소의 .git 디렉터리를 찾을 수 없다";
constexpr std::string_view kNotConfirmed =
    "사용자의 확인이 없어 바꾸지 않았다. 미리보기를 사용자에게 보여 주고 분명한 yes를 받은 뒤 confirm:true로 다시 실행한다";

// The state before any change, as the undo record keeps it.
std::string undoRecord(const Settings& settings, const std::vector<Protected>& rules) {
  // All rules that were read go into the record, including those the run will not touch.
  JArray list;
  for (const Protected& rule : rules) {
    JObject item;
    item.set("name", JV(rule.name));
    item.set("force_push", JV(rule.forcePush));
    list.push_back(JV(std::move(item)));
  }
  JObject record;
  record.set("protected_branches", JV(std::move(list)));
  record.set("pipeline_must_succeed", JV(settings.pipelineMustSucceed));
  record.set("discussions_must_resolve", JV(settings.discussionsMustResolve));
  return JSONIndent::pretty(JV(std::move(record))) + "\n";
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Holds references to the arguments of run, so it must not outlive that call. go appends one
// result per check and returns at the first that does not pass, which makes the last result tell
// where the run ended.
struct Run {
  const fs::path& dir;
  const Platform& platform;
  const Hooks& hooks;
  Report report;

  void add(WorkflowCheckResult result) { report.results.push_back(std::move(result)); }

  // The wanted branches in byte order; nothing when a read failed (its result added).
  std::optional<std::vector<std::string>> wanted(const std::vector<std::string>& branches, const Settings& settings) {
    // Branches named by the caller are used as they are; the default branch and develop come in
    // only when the list is empty.
    std::vector<std::string> out = branches;
    if (out.empty()) {
      out.push_back(settings.defaultBranch);
      // An empty default branch is still passed on, without asking for develop. go then meets the
      // empty name and reports default_branch_unknown.
      if (!settings.defaultBranch.empty()) {
        auto develop = platform.branchExists(std::string(kDevelop));
        if (!develop) {
          add(platformResult(checkPlan, develop.error()));
          return std::nullopt;
        }
        // A default branch named "develop" is planned once.
        if (*develop && settings.defaultBranch != kDevelop) out.emplace_back(kDevelop);
      }
    }
    std::ranges::sort(out);
    return out;
  }

  // The order carries the guarantees: gate, reads, plan and confirmation come before any change,
  // the undo record comes before the first write to GitLab, and the read-back comes last. add
  // returns nothing, so "return add(...)" records a result and ends the run.
  void go(const WorkflowPackContent& pack, const std::vector<std::string>& branches, bool plan, bool approved) {
    auto inputs = WorkflowBootstrap::inputs(pack);
    if (!inputs) return add(one(checkGate, Status::blocked, "pack_unavailable", inputs.error().description()));
    add(SetupResults::gate(dir, *inputs, checkGate, report.info));
    // The gate's own result, added just above, decides whether the run goes on.
    if (report.results.back().status != Status::passed) return;

    auto settings = platform.projectSettings();
    if (!settings) return add(platformResult(checkRead, settings.error()));
    // Writes to "projects/0" would reach no project.
    if (settings->id <= 0) return add(platformResult(checkRead, gitlab::calls::badOutput("프로젝트 응답에 id가 없다")));
    auto rules = platform.protectedBranches();
    if (!rules) return add(platformResult(checkRead, rules.error()));
    add(SetupResults::passed(checkRead));

    auto names = wanted(branches, *settings);
    if (!names) return;
    std::map<std::string, Protected> byName;
    for (const Protected& rule : *rules) byName[rule.name] = rule;
    // kept holds every branch that must be protected at the end, while report.protect holds those
    // that need a write. The read-back uses kept.
    std::vector<std::string> kept;
    for (const std::string& name : *names) {
      if (name.empty()) return add(one(checkPlan, Status::failed, "default_branch_unknown", "기본 브랜치를 읽지 못했다"));
      if (const auto rule = byName.find(name); rule != byName.end()) {
        kept.push_back(name);
        // A rule with force push already off needs no write. One that allows it is planned again,
        // because protect replaces the whole rule.
        if (rule->second.forcePush) report.protect.push_back(name);
        continue;
      }
      auto exists = platform.branchExists(name);
      if (!exists) return add(platformResult(checkPlan, exists.error()));
      // Without a rule the branch must exist to be planned. A missing branch is an error if the
      // caller named it; one that came from the defaults is passed over.
      if (*exists) {
        kept.push_back(name);
        report.protect.push_back(name);
      } else if (!branches.empty()) {
        return add(one(checkPlan, Status::failed, "branch_missing", name + " 브랜치가 없다 — 만들지 않는다"));
      }
    }
    // Only the checks that are off are listed, so an empty list means there is nothing to send.
    if (!settings->pipelineMustSucceed) report.settings.emplace_back(pipelineCheck);
    if (!settings->discussionsMustResolve) report.settings.emplace_back(discussionsCheck);
    // The preview joins the info before the confirmation step, so a run that ends there still
    // shows what would change.
    report.info += preview(report);
    add(SetupResults::passed(checkPlan));

    // A false answer ends the run with nothing written. The flag in the middle tells whether there
    // is any change to confirm at all.
    if (!SetupResults::confirmed(report.results, report.info, !report.protect.empty() || !report.settings.empty(),
                                 "바꿀 것이 없다 — 아무것도 쓰지 않는다\n", plan, approved, kNotConfirmed)) {
      return;
    }

    const WallTime now = (hooks.clock ? *hooks.clock : Clock::system()).now();
    // This must succeed before the first change, since the old rules and settings can no longer be
    // read from GitLab afterwards. On failure the run stops with GitLab unchanged.
    auto recorded = SetupUndo::write(dir, undoName, undoRecord(*settings, *rules), now, hooks.ops);
    if (!recorded) {
      return add(one(checkApply, Status::failed, "undo_not_recorded",
                     std::string(kUndoFailed) +
                         (recorded.error().noGitFolder ? std::string(kNoGit) : recorded.error().description)));
    }
    report.undo = undoPath;

    // Stops at the first failure and does not roll back. With develop and main planned and main
    // failing, applied holds one entry, so the finding says that 1 branch before it was changed.
    for (const std::string& name : report.protect) {
      auto done = platform.protect(settings->id, name);
      if (!done) {
        // The "partial" finding goes in front of the platform's own, so the reader first learns
        // how far the run got.
        WorkflowCheckResult result = platformResult(checkApply, done.error().error);
        result.findings.insert(result.findings.begin(),
                               finding("partial", name + "에서 멈췄다. 앞의 " + std::to_string(report.applied.size()) +
                                                      "개는 바뀌었다"));
        if (done.error().ruleDeleted) {
          result.findings.push_back(finding("branch_left_unprotected",
                                            name + " 브랜치는 옛 보호 규칙을 지운 뒤 새 규칙을 만들지 못해 보호되지 않은 채다 — "
                                                   "GitLab에서 다시 보호한다"));
        }
        // The status is set to failed whatever platformResult chose, since earlier changes may
        // already be in place.
        result.status = Status::failed;
        return add(std::move(result));
      }
      report.applied.push_back(name + " 보호");
    }
    if (!report.settings.empty()) {
      // Both checks are sent as true even if just one was off; the other was already on, so its
      // value stays the same.
      auto done = platform.updateMergeChecks(true, true);
      if (!done) {
        WorkflowCheckResult result = platformResult(checkApply, done.error());
        result.findings.insert(result.findings.begin(),
                               finding("partial", "브랜치 " + std::to_string(report.protect.size()) +
                                                      "개는 보호했다. 프로젝트 설정은 바꾸지 못했다"));
        result.status = Status::failed;
        return add(std::move(result));
      }
      report.applied.insert(report.applied.end(), report.settings.begin(), report.settings.end());
    }
    add(SetupResults::passed(checkApply));

    // Settings and rules are read afresh, so the result rests on what GitLab now holds and not on
    // the answers to the writes.
    auto after = platform.projectSettings();
    if (!after) return add(platformResult(checkReadBack, after.error()));
    auto afterRules = platform.protectedBranches();
    if (!afterRules) return add(platformResult(checkReadBack, afterRules.error()));
    std::set<std::string> safe;
    for (const Protected& rule : *afterRules) {
      // A rule that still allows force push does not count as protection here.
      if (!rule.forcePush) safe.insert(rule.name);
    }
    std::vector<std::string> absent;
    // Branches that needed no write are checked too, so one that lost its rule during the run is
    // also reported.
    for (const std::string& name : kept) {
      if (!safe.contains(name)) absent.push_back(name);
    }
    if (!absent.empty()) {
      return add(one(checkReadBack, Status::failed, "branch_readback_missing",
                     "다시 읽었더니 보호되지 않았다: " + joined(absent)));
    }
    // Both checks must be on at the end, including one that was not in the plan.
    if (!after->pipelineMustSucceed || !after->discussionsMustResolve) {
      return add(one(checkReadBack, Status::failed, "settings_readback_mismatch", "다시 읽었더니 합치기 조건이 꺼져 있다"));
    }
    add(SetupResults::passed(checkReadBack));
  }
};

}  // namespace

// Works from the planned lists alone and changes nothing. go calls it before any write, while
// applied is still empty.
std::string preview(const Report& report) {
  std::string out = "보호 계획:\n";
  for (const std::string& name : report.protect) out += "  브랜치: " + name + " — push·merge Maintainers, force push 끔\n";
  if (report.protect.empty()) out += "  브랜치: 바꿀 것이 없다(이미 보호돼 있고 force push가 꺼져 있다)\n";
  out += report.settings.empty() ? std::string("  합치기 조건: 바꿀 것이 없다\n")
                                 : "  합치기 조건: " + joined(report.settings) + " 켬\n";
  return out;
}

Report run(const fs::path& dir, const WorkflowPackContent& pack, const Platform& platform,
           const std::vector<std::string>& branches, bool plan, bool approved, const Hooks& hooks) {
  Run state{dir, platform, hooks, {}};
  state.go(pack, branches, plan, approved);
  // The report is handed back however go ended, with the results gathered up to that point.
  return std::move(state.report);
}

}  // namespace quv::workflow::WorkflowSetupProtect
