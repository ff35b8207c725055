// The approved half of the init run. On an unsealed repository the Issue comes first, then the files and the
// project record, the record's check, the seal and the gate; the record's state on disk follows each outcome
// and the outcome is posted on the Issue. A sealed project only has its files written and its gate judged.
#include "engine/base/isotime.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/init/bootstrap_writer.h"
#include "engine/workflow/init/init_file_plan.h"
#include "engine/workflow/init/init_files.h"
#include "engine/workflow/init/init_record_update.h"
#include "engine/workflow/init/init_run_state.h"

namespace quv::workflow::WorkflowInit {
namespace {

using Status = WorkflowCheckResult::Status;
namespace Init = WorkflowInitialization;

// The writes of one approved run. The state is held by reference, so results land directly in the
// report that the run returns. `iid` stays 0 until the Issue exists, and the methods that use it
// are called only after that.
struct Apply {
  RunState& s;
  WallTime approvedAt;
  std::int64_t iid = 0;

  Report& report() { return s.report; }
  // Needs `proc`, so only the initialization path may call this or anything built on it.
  Init::Record& record() { return s.proc->record; }

  bool writeFiles(const Plan& plan) {
    Written done = write(plan);
    // Paths are taken over before the error is looked at. If two files are written and the third
    // fails, the report still lists the two and `wrote` is true.
    for (auto& path : done.written) report().written.push_back(std::move(path));
    report().wrote = !done.written.empty();
    if (done.error) {
      s.add(std::string(checkWrite), Status::failed, "write_failed", std::nullopt, gitlab::maskSecrets(*done.error));
      return false;
    }
    report().results.push_back({std::string(checkWrite), Status::passed, {}});
    return true;
  }

  // Built anew on each call so that it carries the record's current state, while the approval time
  // stays the one taken at the start.
  JObject initialization() {
    JObject object;
    object.set("record", record().json());
    object.set("issue", JV::number(std::to_string(iid)));
    object.set("approved_by", s.conn.user);
    object.set("approved_at", isotime::formatSeconds(approvedAt));
    object.set("approval", "--yes");
    object.set("project_id", s.projectID);
    object.set("project_id_from", s.request.projectID ? "--project-id" : "gitlab-project-path");
    object.set("from", "init");
    return object;
  }

  // Memory is changed first, then the file. A failed update adds a result but does not stop the
  // caller. The callback moves the object out, which relies on updateRecord calling it once.
  void changeState(std::string_view state) {
    record().state = std::string(state);
    JObject object = initialization();
    auto updated = updateRecord(s.env.dir, [&object](WorkflowRecord& r) { r.initialization = std::move(object); });
    if (!updated) {
      s.add(std::string(checkWrite), Status::failed, "write_failed", std::string(WorkflowRecord::path),
            updated.error().description());
    }
  }

  void postResult() {
    // The comment carries the results gathered so far, so a check that belongs in it must be added
    // before this call. A failure to post can only appear in the report.
    const std::string comment = resultComment(record(), s.judge(), report().results);
    auto noted = s.env.issues->note(iid, comment, s.stop);
    if (!noted) {
      s.add(std::string(checkIssue), Status::failed, "issue_comment_failed", std::nullopt,
            "#" + std::to_string(iid) + "에 결과 댓글을 남기지 못했다(" + gitlab::maskSecrets(noted.error().description()) +
                ") — 사람이 결과를 직접 남긴다");
    }
  }

  // A sealed project uses the plan from the preview as it is; no Issue is opened and no
  // initialization state is written.
  void reapply() {
    if (writeFiles(s.plan)) s.reportGate();
  }

  void initialize() {
    // The Issue body is made from the record, so the authorization has to be in place first.
    record().authorization = authorization("--yes", s.conn.user, approvedAt);
    auto body = issueBody(s.proc->template_, record());
    if (!body) {
      s.add(std::string(checkIssue), Status::blocked, "template_unfilled", std::nullopt, body.error().description());
      return;
    }
    CreatedIssue created = createIssue(*s.env.issues, std::string(issueTitlePrefix) + s.conn.project, *body, s.stop);
    report().results.push_back(created.result);
    // No project file has been written yet at this point, so a failed Issue leaves the project
    // files as they were.
    if (created.result.status != Status::passed || s.stop.stop_requested()) return;
    iid = created.iid;
    report().issue = iid;
    report().info += "초기화 Issue를 만들었다: #" + std::to_string(iid) + "\n";

    record().state = std::string(Init::stateMaterialized);
    // The previewed plan could not hold the Issue number. Planning again puts the number and the
    // materialized state into the record that is written with the files.
    Input again = s.input;
    again.initialization = initialization();
    Prepared prepared = prepare(again);
    report().results.push_back(prepared.result);
    if (s.stop.stop_requested()) return;
    if (!prepared.plan) return postResult();
    if (!writeFiles(*prepared.plan) || s.stop.stop_requested()) {
      // A failed write is reported on the Issue, but a stopped run returns without posting.
      if (!s.stop.stop_requested()) postResult();
      return;
    }

    WorkflowCheckResult before = preCheck(checkPreCheck, s.proc->schema, record(), s.env.dir);
    // Read before the result is moved into the report.
    const bool valid = before.status == Status::passed;
    report().results.push_back(std::move(before));
    if (!valid) {
      changeState(Init::stateInvalid);
      report().info += "사전 검증이 passed가 아니어서 봉인하지 않았다\n";
      return postResult();
    }
    // A stop before the seal leaves the project unsealed: the run never seals after one.
    if (s.stop.stop_requested()) return;
    auto sealed = WorkflowBootstrap::write(s.env.dir, s.seal, s.inputs, std::nullopt, std::nullopt, false);
    if (!sealed) {
      s.add(std::string(checkWrite), Status::failed, "write_failed", std::string(WorkflowBootstrap::bindingPath),
            sealed.error().description);
      // The files and the record are already on disk here, so the record is marked failed before
      // the comment is posted.
      changeState(Init::stateFailed);
      return postResult();
    }
    report().written.emplace_back(WorkflowBootstrap::bindingPath);
    report().written.emplace_back(WorkflowBootstrap::lockPath);
    report().wrote = true;
    s.reportGate();
    // The last result is the gate's, just appended by reportGate. Any other append in between
    // would make this test the wrong check.
    if (report().results.back().status != Status::passed) {
      changeState(Init::stateFailed);
      return postResult();
    }
    // Set before changeState, so the bootstrap outcome and the complete state reach the file in
    // one rewrite.
    record().bootstrap = {std::string(Init::executionComplete), true, true};
    changeState(Init::stateComplete);
    // The record is checked once more after its final state was stored, and before the comment so
    // that this result is part of it.
    report().results.push_back(preCheck(checkReadBack, s.proc->schema, record(), s.env.dir));
    report().info +=
        "초기화 끝(bootstrap-complete) — STOP: 운영 자격(Operational Qualification)·릴리스·배포는 별도 작업이다. "
        "초기화 Issue는 사람이 닫는다\n";
    postResult();
  }
};

}  // namespace

void apply(RunState& state) {
  // The approval time is read once, so the authorization and every rewrite of the record name the
  // same moment.
  Apply run{state, state.env.now->now()};
  state.report.results.push_back({std::string(checkConfirm), Status::passed, {}});
  if (state.proc) {
    run.initialize();
  } else {
    run.reapply();
  }
}

}  // namespace quv::workflow::WorkflowInit
