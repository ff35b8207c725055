/*
 * Runs an upgrade as a numbered sequence of steps, where a step that can't go on ends the run with
 * the report built so far. Early steps feed later ones: the sealed project ID fills the label
 * policy, the record supplies the old version and the registered agents, and the rollback revision
 * goes into the preview and the initialization block. The planned files are written only after the
 * preview and the confirmation. readBack then judges the result from the project folder again.
 */
#include <string>
#include <utility>

#include "engine/base/isotime.h"
#include "engine/workflow/contract/workflow_ids.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/init/bootstrap_inputs.h"
#include "engine/workflow/init/init_agent_id.h"
#include "engine/workflow/init/init_connect.h"
#include "engine/workflow/init/init_file_plan.h"
#include "engine/workflow/init/init_files.h"
#include "engine/workflow/init/init_initialization.h"
#include "engine/workflow/init/initialization_record.h"
#include "engine/workflow/pack/workflow_pack_embedded.h"
#include "engine/workflow/setup/setup_results.h"
#include "engine/workflow/setup/setup_upgrade.h"
#include "engine/workflow/tools/issue_write_gates.h"

namespace quv::workflow::WorkflowSetupUpgrade {
namespace {

using Status = WorkflowCheckResult::Status;
using SetupResults::one;
using SetupResults::passed;

constexpr std::string_view packCheck = "pack";
constexpr std::string_view gateCheck = "bootstrap-gate";
constexpr std::string_view agentCheck = "agent-id";
constexpr std::string_view readBackCheck = "read-back";

// The initialization record of a project that init installed before its initialization was followed.
WorkflowInitialization::Record initRecord(const WorkflowBootstrap::Inputs& inputs, const WorkflowPackContent& pack,
                                          const WorkflowRecord& rec, const std::string& head, const std::string& user,
                                          std::chrono::system_clock::time_point at) {
  WorkflowInitialization::Record record(
      "copy-into-existing-target", {rec.gitlabProject, head},
      {pack.pin().distribution + "-" + inputs.releaseVersion, inputs.sourceRevision, "passed"},
      WorkflowInit::selection(inputs),
      WorkflowInit::authorization("--yes", user, at) +
          "; recorded by quv workflow upgrade (init before PROJECT-INITIALIZATION.md was followed)");
  // The same head also stands beside the GitLab project above, so the record names the commit the
  // upgrade started from as the one to go back to.
  record.rollbackRevision = head;
  record.copy = {true, "copy-template-tree", false, false, false};
  record.bootstrap = {"complete", true, true};
  // These three are recorded as not-run although the state is bootstrap-complete: run gets here
  // only with a passed gate, and the gate's pass is no evidence of a qualification, a release or a
  // deployment.
  record.operationalQualification = "not-run";
  record.release = "not-run";
  record.deployment = "not-run";
  record.state = "bootstrap-complete";
  return record;
}

JObject initBlock(const WorkflowInitialization::Record& record, const std::string& user,
                  std::chrono::system_clock::time_point at, const WorkflowRecord& rec, const std::string& projectID) {
  // Where the project ID came from is worked out, not passed in. The ID is derived again from the
  // record's GitLab project, and only a successful derivation equal to the sealed ID is labelled
  // gitlab-project-path; a failed or different one is labelled --project-id.
  const WorkflowBootstrap::DerivedProjectID derived = WorkflowBootstrap::projectID(rec.gitlabProject);
  JObject block;
  block.set("record", JV(record.json()));
  block.set("approved_by", JV(user));
  block.set("approved_at", JV(isotime::formatSeconds(at)));
  block.set("approval", JV(std::string("--yes")));
  block.set("project_id", JV(projectID));
  block.set("project_id_from",
            JV(std::string(derived.ok && derived.id == projectID ? "gitlab-project-path" : "--project-id")));
  block.set("from", JV(std::string("upgrade")));
  return block;
}

// Step 15: the gate again, the record again, its pack, and the initialization record it carries.
void readBack(const Env& env, const WorkflowBootstrap::Inputs& inputs, const WorkflowRecord::Pack& app, Report& report) {
  // The pack's inputs are the ones run has already built, so they aren't built a second time; the
  // project folder is what gets judged again.
  const WorkflowBootstrap::Status gate = WorkflowBootstrap::judge(env.dir, [&] { return inputs; });
  report.bootstrap = gate.state;
  report.info += WorkflowBootstrap::gateText(gate);
  const WorkflowCheckResult gateResult = WorkflowBootstrap::gateResult(readBackCheck, gate);
  // Any gate status other than passed becomes failed here, since the writes have already happened.
  // The gate's findings are kept.
  if (gateResult.status != Status::passed) {
    report.results.push_back({std::string(readBackCheck), Status::failed, gateResult.findings});
    return;
  }
  auto read = WorkflowRecord::read(env.dir);
  if (!read || !*read) {
    report.results.push_back(one(readBackCheck, Status::failed, "workflow_record_unreadable",
                                 read ? "기록이 없다" : read.error().description()));
    return;
  }
  const WorkflowRecord& rec = **read;
  // app is the value run planned with, so a difference means the record on disk doesn't carry the
  // pack this run was upgrading to.
  if (rec.pack != app) {
    report.results.push_back(
        one(readBackCheck, Status::failed, "record_pack_mismatch", "기록의 팩이 지금 앱의 팩과 다르다"));
    return;
  }
  const JV* member = rec.initialization ? (*rec.initialization)["record"] : nullptr;
  const JObject* object = member ? member->object() : nullptr;
  const std::optional<WorkflowInitialization::Record> record =
      object ? WorkflowInitialization::Record::from(*object) : std::nullopt;
  // Without an initialization record to hand to preCheck, the gate and pack comparisons above
  // decide the result.
  if (!record) {
    report.results.push_back(passed(readBackCheck));
    return;
  }
  auto docs = WorkflowInit::docs(*env.pack);
  if (!docs) {
    report.results.push_back(
        one(readBackCheck, Status::failed, "workflow_record_unreadable", docs.error().description()));
    return;
  }
  report.results.push_back(WorkflowInit::preCheck(readBackCheck, docs->schema, *record, env.dir));
}

}  // namespace

// run uses one such value for planning, for the version it reports and for the comparison in
// readBack, so the three can't drift apart.
WorkflowRecord::Pack appPack(const WorkflowPackContent& pack) {
  return {std::string(WorkflowPackEmbedded::name), pack.version(),          pack.packDigest(),
          pack.correctionsDigest(),                pack.pin().distributionDigest, pack.pin().sourceRevision};
}

// With plan set, the run ends after the preview. approved stands for the user's yes and is tested
// after plan, so a call with both set still writes none of the planned files.
Report run(const Env& env, const std::optional<std::string>& sessionAgent, bool plan, bool approved) {
  Report report;
  auto& results = report.results;
  // 1. The agent ID's form, before any git call.
  if (sessionAgent && !WorkflowIDs::isUpperAlnum4(*sessionAgent)) {
    results.push_back(one(agentCheck, Status::blocked, "agent_id_invalid", "에이전트 ID는 대문자·숫자 네 글자다"));
    return report;
  }
  // 2. The repository's top folder.
  auto top = env.git->topLevel(env.dir, {});
  // Being somewhere inside the repository isn't enough: a run from a subfolder finds a top folder
  // other than env.dir and stops here.
  if (!top || !WorkflowInit::sameDir(*top, env.dir)) {
    results.push_back(
        one("git-repository", Status::blocked, "not_top_level", "git 저장소의 최상위 폴더에서 실행한다"));
    return report;
  }
  results.push_back(passed("git-repository"));
  // 3. The pack and the record.
  auto files = WorkflowInit::packFiles(*env.pack);
  // A failure to list the pack's files is carried over as the error of inputs. The single check
  // below therefore covers both, and *files can be dereferenced after it.
  auto inputs = files ? WorkflowBootstrap::inputs(*env.pack)
                      : std::expected<WorkflowBootstrap::Inputs, WorkflowError>(std::unexpected(files.error()));
  if (!inputs) {
    results.push_back(one(packCheck, Status::blocked, "pack_unavailable", inputs.error().description()));
    return report;
  }
  // A run that writes holds the repository's write lock from here on.
  std::vector<std::string> paths = {std::string(WorkflowRecord::path)};
  for (const WorkflowInit::File& file : *files) paths.push_back(file.path);
  // Declared in run's own scope, so the lock object lives until run returns, past the writes and
  // the read-back.
  std::optional<WorkflowInit::WriteLock> lock;
  if (!SetupResults::lockForWriting(lock, env.dir, plan, approved, paths, "write", results)) return report;
  const WorkflowRecord::Pack app = appPack(*env.pack);
  auto read = WorkflowRecord::read(env.dir);
  if (!read) {
    results.push_back(one(packCheck, Status::blocked, "workflow_record_unreadable", read.error().description()));
    return report;
  }
  if (!*read) {
    results.push_back(one(packCheck, Status::blocked, "workflow_not_initialized",
                          "init한 저장소가 아니다(설치 기록이 없다) — init을 먼저 한다"));
    return report;
  }
  // rec refers into read, which isn't assigned again. It therefore stays valid to the end of the
  // run and shows the record as it was before the upgrade, even after the file is rewritten.
  const WorkflowRecord& rec = **read;
  report.from = rec.pack.version;
  report.to = app.version;
  results.push_back(passed(packCheck));
  // 4. The seal before.
  const WorkflowBootstrap::Status gate = WorkflowBootstrap::judge(env.dir, [&] { return *inputs; });
  report.bootstrap = gate.state;
  WorkflowCheckResult gateResult = WorkflowBootstrap::gateResult(gateCheck, gate);
  if (gateResult.status != Status::passed) {
    // The gate's text is added here only when the run stops; a run that gets to the end receives
    // the text of the later judgement from readBack.
    report.info += WorkflowBootstrap::gateText(gate);
    results.push_back(std::move(gateResult));
    return report;
  }
  results.push_back(passed(gateCheck));
  // 5. The session's agent, registered in the record.
  WorkflowInit::AgentIDChoice agent = WorkflowInit::agentID(sessionAgent, env.dir, std::nullopt, {});
  if (agent.result.status != Status::passed) {
    results.push_back(std::move(agent.result));
    return report;
  }
  // A well-formed ID isn't enough. It has to be in the record already, because an upgrade
  // registers no agents, and the agents.at lookup in step 13 relies on this check.
  if (!rec.agents.contains(agent.id)) {
    results.push_back(one(agentCheck, Status::blocked, "agent_id_not_registered",
                          "에이전트 ID " + agent.id + "가 .quv/workflow.json의 목록에 없다 — init으로 등록한다"));
    return report;
  }
  results.push_back(passed(agentCheck));
  // 6. The label policy carries the sealed project_id, so that comparing and writing use the project's text.
  for (WorkflowInit::File& file : *files) {
    // The text is filled in this run's own file list, so the second planning in step 13 uses it
    // too. gate.projectID can be used here because step 4 let only a passed gate through.
    if (file.path != WorkflowInit::labelPolicyProject) continue;
    auto filled = WorkflowInit::fillLabelPolicy(file.content, gate.projectID);
    if (!filled) {
      results.push_back(one(packCheck, Status::blocked, "pack_unavailable", filled.error().description()));
      return report;
    }
    file.content = std::move(*filled);
  }
  // 7. The plan.
  Planned planned = prepare(env.dir, *files, app, std::nullopt);
  results.push_back(planned.result);
  // The presence of prepared decides, not the status of the result. The uses of planned.prepared
  // below rest on this check.
  if (!planned.prepared) return report;
  // 8. Already current.
  if (planned.prepared->current) {
    report.info += "이미 " + app.version + " — 바꿀 것이 없다\n";
    return report;
  }
  // 9. The rollback revision.
  WorkflowInit::Identity identity = WorkflowInit::identity(env.dir, *env.git);
  results.push_back(identity.result);
  if (identity.result.status != Status::passed) return report;
  report.rollbackRevision = identity.head;
  // Settled once and used twice: the preview announces the added block, and step 13 builds it.
  report.initializationAdded = !rec.initialization.has_value();
  // 10. The preview.
  report.files = fileLines(*planned.prepared);
  report.dropped = planned.prepared->dropped;
  report.info += preview(*planned.prepared, report.rollbackRevision, report.initializationAdded);
  // 11, 12. Plan mode, and the user's yes.
  if (plan) {
    report.info += SetupResults::planStop;
    return report;
  }
  if (!approved) {
    results.push_back(
        one("confirmation", Status::blocked, SetupResults::notConfirmedCode, SetupResults::notConfirmed));
    return report;
  }
  results.push_back(passed("confirmation"));
  // 13. The initialization block, approved by the user the record registers for this agent, who must be
  // the one GitLab is reached as.
  if (report.initializationAdded) {
    // A null platform is turned into a PlatformError, so a run without glab fails in the same way
    // as one whose user lookup fails. The registry result is added to the list only when it isn't
    // passed.
    WorkflowCheckResult registry = IssueWriteGates::checkAgent(*read, agent.id, [&env]() -> IssuePlatform::Result<std::string> {
      if (env.platform == nullptr) return std::unexpected(PlatformError::other("GitLab을 쓸 수 없다(glab 없음)"));
      auto user = env.platform->currentUser({});
      if (!user) return std::unexpected(PlatformError(std::move(user.error())));
      return *user;
    });
    if (registry.status != Status::passed) {
      results.push_back(std::move(registry));
      return report;
    }
    // readBack needs the docs after the write. Loading them here as well lets a failure stop the
    // run while the planned files are still unwritten.
    auto docs = WorkflowInit::docs(*env.pack);
    if (!docs) {
      results.push_back(one(packCheck, Status::blocked, "pack_unavailable", docs.error().description()));
      return report;
    }
    // The clock is read once, so the authorization text in the record and approved_at in the block
    // carry the same moment.
    const auto at = env.now();
    const std::string& user = rec.agents.at(agent.id).gitlabUser;
    const JObject block =
        initBlock(initRecord(*inputs, *env.pack, rec, report.rollbackRevision, user, at), user, at, rec, gate.projectID);
    // Plans again with the block where the first plan had none. The first plan's result is already
    // in the list, so this one is added only on failure; on success the new plan replaces the old
    // one before the write.
    Planned again = prepare(env.dir, *files, app, block);
    if (!again.prepared) {
      results.push_back(std::move(again.result));
      return report;
    }
    planned = std::move(again);
  }
  // 14. The writes, the record last.
  const WorkflowInit::Written written = WorkflowInit::write(planned.prepared->plan, env.writeOps);
  // Taken over before the error is looked at, so a write that fails halfway still reports the
  // files it got to.
  report.written = written.written;
  report.wrote = !written.written.empty();
  if (written.error) {
    results.push_back(one("write", Status::failed, "write_failed", gitlab::maskSecrets(*written.error)));
    return report;
  }
  results.push_back(passed("write"));
  // 15. The read-back.
  readBack(env, *inputs, app, report);
  // A failed read-back is only reported. run doesn't undo the writes; report.rollbackRevision
  // names the revision to go back to.
  return report;
}

}  // namespace quv::workflow::WorkflowSetupUpgrade
