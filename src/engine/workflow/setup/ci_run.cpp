// The ci action's run: gate, plan, confirmation, undo record, the two writes and the read-back.
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/init/bootstrap_inputs.h"
#include "engine/workflow/init/init_files.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/setup/ci_setup.h"
#include "engine/workflow/setup/setup_results.h"
#include "engine/workflow/setup/setup_undo.h"

#include "engine/base/text.h"

namespace quv::workflow::WorkflowCISetup {
namespace {

namespace fs = std::filesystem;
using SetupResults::one;
using Status = WorkflowCheckResult::Status;

constexpr std::string_view kUndoFailed = "되돌리기 기록을 남기지 못해 쓰지 않았다: ";
constexpr std::string_view kNoGit = "저장소의 .git 디렉터리를 찾을 수 없다";

// The undo record's text: what this run creates and the text it changes.
std::string undoRecord(bool created, const std::string& previous) {
  JObject job;
  job.set("path", JV(jobPath));
  // A key is left out when it does not apply: "created" appears only if this run makes the job
  // file, "previous" only if there was text to change.
  if (created) job.set("created", JV(true));
  JObject ci;
  ci.set("path", JV(ciFile));
  if (!previous.empty()) ci.set("previous", JV(previous));
  JObject record;
  record.set("job_file", JV(std::move(job)));
  record.set("ci_file", JV(std::move(ci)));
  return JSONIndent::pretty(JV(std::move(record))) + "\n";
}

// State of one run. It holds references to the caller's directory and hooks, so it must not
// outlive the call. A step that returns false has already added its failed result, and `go` then
// just returns.
struct Run {
  const fs::path& dir;
  const Hooks& hooks;
  Report report;

  void add(WorkflowCheckResult result) { report.results.push_back(std::move(result)); }
  // Returns false in every case, so that a step can record its failure and leave in one statement.
  bool failWrite(std::string_view code, std::string_view message) {
    add(one(checkWrite, Status::failed, code, message));
    return false;
  }

  // The path checks of init's writers, again just before writing.
  bool checked(std::string_view path, std::string_view code) {
    auto ok = WorkflowInit::checkPath(dir, path);
    if (!ok) return failWrite(code, std::string(path) + ": " + ok.error().message);
    return true;
  }

  bool undo(bool created, const std::string& previous) {
    const WallTime now = (hooks.clock ? *hooks.clock : Clock::system()).now();
    auto done = SetupUndo::write(dir, undoName, undoRecord(created, previous), now, hooks.ops);
    if (!done) {
      return failWrite("undo_not_recorded",
                       std::string(kUndoFailed) + (done.error().noGitFolder ? std::string(kNoGit) : done.error().description));
    }
    // Set only once the record is written, so a report with an empty `undo` has no record from
    // this run.
    report.undo = undoPath;
    return true;
  }

  bool writeJob() {
    if (!checked(jobPath, "job_write_failed")) return false;
    // Uses create and not replace, since `go` comes here only when planning found no job file.
    auto done = WorkflowInit::create(dir, jobPath, jobContent(), 0644, hooks.ops);
    if (!done) return failWrite("job_write_failed", std::string(jobPath) + ": " + WorkflowInit::describe(done.error()));
    report.written.emplace_back(jobPath);
    return true;
  }

  // Replaces the file only while it still holds the bytes planned from, keeping its mode.
  bool writeCI(const std::optional<std::string>& old, const std::string& content) {
    if (!checked(ciFile, "ci_write_failed")) return false;
    mode_t mode = 0644;
    // Carries over the mode of the file as it is now; a file that is absent or cannot be read
    // leaves 0644.
    if (auto file = WorkflowInit::readFile(dir, ciFile); file && file->bytes) mode = file->mode;
    // The choice follows what planning saw, not what is there now: bytes read then mean a
    // replacement, none mean a new file.
    auto done = old ? WorkflowInit::replace(dir, ciFile, old, content, mode, hooks.ops)
                    : WorkflowInit::create(dir, ciFile, content, mode, hooks.ops);
    if (!done) return failWrite("ci_write_failed", std::string(ciFile) + ": " + WorkflowInit::describe(done.error()));
    report.written.emplace_back(ciFile);
    return true;
  }

  void readBack(JobState job, const std::optional<std::string>& oldJob) {
    auto fail = [&](std::string_view code, std::string_view message) {
      add(one(checkReadBack, Status::failed, code, message));
    };
    auto jobNow = read(dir, jobPath);
    if (!jobNow || !*jobNow) return fail("job_readback_missing", "다시 읽었더니 잡 파일이 없다");
    // A job file that differed was left alone, so its old bytes are what must still be there.
    // `oldJob` holds a value in that case, because planJob answers `differs` only for bytes it was
    // given.
    const std::string_view expected = job == JobState::differs ? std::string_view(*oldJob) : jobContent();
    if (**jobNow != expected) return fail("job_readback_mismatch", "다시 읽었더니 잡 파일이 계획한 내용과 다르다");
    auto ciNow = read(dir, ciFile);
    // Runs the planner on the file just read: the include counts as in place only if a second run
    // would find nothing to add.
    if (!ciNow || !*ciNow || planInclude(*ciNow).action != IncludeAction::present) {
      return fail("include_readback_missing", "다시 읽었더니 .gitlab-ci.yml에 .gitlab/ci/workflow.yml 항목이 없다");
    }
    add(SetupResults::passed(checkReadBack));
  }

  // Each stage adds a result and ends the run if it fails, so later stages can rely on the earlier
  // ones. Both files are read before anything is written, and the same bytes serve planning, the
  // undo record, the replacement and the read-back.
  void go(const WorkflowPackContent& pack, bool plan, bool approved) {
    auto inputs = WorkflowBootstrap::inputs(pack);
    if (!inputs) return add(one(checkGate, Status::blocked, "pack_unavailable", inputs.error().description()));
    add(SetupResults::gate(dir, *inputs, checkGate, report.info));
    // The last result is the gate's own, added on the line before; nothing may be added in
    // between.
    if (report.results.back().status != Status::passed) return;
    auto jobBytes = read(dir, jobPath);
    if (!jobBytes) return add(one(checkPlan, Status::blocked, "job_unreadable", jobBytes.error().description()));
    auto ciBytes = read(dir, ciFile);
    if (!ciBytes) return add(one(checkPlan, Status::blocked, "ci_unreadable", ciBytes.error().description()));
    const JobState job = planJob(*jobBytes);
    const IncludePlan include = planInclude(*ciBytes);
    report.job = rawText(job);
    report.include = rawText(include.action);
    report.info += "CI 계획:\n  " + std::string(jobPath) + "  " + std::string(describe(job)) + "\n  " +
                   std::string(ciFile) + "  " + describe(include) + "\n";
    // Stops before confirmation, so the job file is not written either when the include has to be
    // added by hand.
    if (include.action == IncludeAction::manual) {
      return add(one(checkPlan, Status::failed, "include_manual", include.detail));
    }
    add(SetupResults::passed(checkPlan));
    // A job file that differs is not a change, since it is left as it is.
    const bool changes = job == JobState::create || include.action != IncludeAction::present;
    if (!SetupResults::confirmed(report.results, report.info, changes, "쓸 것이 없다 — 아무것도 쓰지 않는다\n", plan,
                                 approved, SetupResults::notConfirmed)) {
      return;
    }
    // Old text is kept for the record only if the file exists and will be edited. An include
    // already present leaves `previous` empty.
    const bool changesCI = *ciBytes && include.action != IncludeAction::present;
    const std::string previous = changesCI ? text::repairUTF8(**ciBytes) : std::string();
    if (job == JobState::create || !previous.empty()) {
      // Comes before both writes, so if the record fails, neither file has been touched.
      if (!undo(job == JobState::create, previous)) return;
    }
    // The job file goes first, so the include is not added when the file it names could not be
    // written. If the include then fails, the job file stays and `written` lists it.
    if (job == JobState::create && !writeJob()) return;
    // The plan carries content only for the actions that write; with `present` this step is
    // skipped.
    if (include.content && !writeCI(*ciBytes, *include.content)) return;
    add(SetupResults::passed(checkWrite));
    readBack(job, *jobBytes);
  }
};

}  // namespace

Report run(const fs::path& dir, const WorkflowPackContent& pack, bool plan, bool approved, const Hooks& hooks) {
  Run state{dir, hooks, {}};
  // Declared here and not inside the call, so that a lock placed in it lasts through planning,
  // writing and read-back until this function returns.
  std::optional<WorkflowInit::WriteLock> lock;
  if (!SetupResults::lockForWriting(lock, dir, plan, approved,
                                    {std::string(jobPath), std::string(ciFile), std::string(undoPath)}, checkWrite,
                                    state.report.results)) {
    // The results were filled through the reference passed above, so the report already says why
    // the run stopped. The explicit move is needed because a member of a local is not moved on
    // return by itself.
    return std::move(state.report);
  }
  state.go(pack, plan, approved);
  return std::move(state.report);
}

}  // namespace quv::workflow::WorkflowCISetup
