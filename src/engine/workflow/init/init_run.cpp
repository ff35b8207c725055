/*
 * Carries one init run from the write lock to the finished report. The check half connects,
 * settles the agent and project IDs, builds the seal in memory, judges the gate, plans the files
 * and renders the preview, filling one shared state on the way. Its order matters, since later
 * checks use values stored by earlier ones. It returns true only for an approved request that
 * still has something to write, and the apply half then works from the same state.
 */
#include "engine/workflow/init/init_run.h"

#include <cstdlib>

#include "engine/base/files.h"
#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_discovery.h"
#include "engine/workflow/gitlab/gitlab_login_path.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/init/bootstrap_inputs.h"
#include "engine/workflow/init/init_agent_id.h"
#include "engine/workflow/init/init_connect.h"
#include "engine/workflow/init/init_file_plan.h"
#include "engine/workflow/init/init_run_state.h"
#include "engine/workflow/init/init_write_lock.h"
#include "engine/workflow/json/line_diff.h"
#include "engine/workflow/pack/workflow_record.h"

namespace quv::workflow::WorkflowInit {
namespace {

using Status = WorkflowCheckResult::Status;

constexpr std::string_view kNothingWritten = "아무것도 쓰지 않았다\n";
constexpr std::string_view kNoPack = "이 빌드에는 워크플로우 팩이 없다";

bool passed(const WorkflowCheckResult& result) { return result.status == Status::passed; }

// The agents the project record registers; none when there is no record or it cannot be read.
std::map<std::string, WorkflowRecord::Agent> registeredAgents(const std::filesystem::path& dir) {
  auto record = WorkflowRecord::read(dir);
  if (!record || !*record) return {};
  return (*record)->agents;
}

// The wording follows the request alone: an explicit ID names its option, otherwise the text says
// that the last piece of the GitLab path was used.
std::string idSource(const Request& request) {
  return request.projectID ? "--project-id" : "GitLab 프로젝트 경로의 마지막 조각 — 다른 값이면 project_id로 준다";
}

// The record as far as it is known before approval. The apply sets the authorization, the state
// and the bootstrap outcome later, as its steps finish.
WorkflowInitialization::Record draft(const RunState& s, const std::string& mode, const std::string& head) {
  return WorkflowInitialization::Record(
      mode, {s.conn.project, head},
      {s.env.pack->pin().distribution + "-" + s.inputs.releaseVersion, s.inputs.sourceRevision,
       std::string(WorkflowInitialization::passed)},
      selection(s.inputs), "");
}

void addFileLines(RunState& s) {
  for (const Item& item : s.plan.items) {
    FileLine line{item.path, std::string(actionText(item.action)), item.note, 0, 0};
    if (item.action == Action::skip) {
      // Counts run from the present file to the pack's content: a file with lines a and b against
      // a pack file with a and c gives one added and one removed. A missing side counts as empty
      // text.
      const BodyDiff diff = lineDiff(text::repairUTF8(item.before.value_or("")), text::repairUTF8(item.want.value_or("")));
      line.added = diff.added;
      line.removed = diff.removed;
    }
    s.report.files.push_back(std::move(line));
  }
}

// The seal lines' action and text.
std::pair<std::string, std::string> sealLine(const RunState& s, const WorkflowBootstrap::Status& gate, bool unsealed) {
  // Partial and invalid gates have already ended the run before this is called, so they never
  // reach the "create" text.
  if (!unsealed && gate.state == WorkflowBootstrap::complete) {
    return {"same", "이미 bootstrap-complete — 그대로 둔다(project_id " + gate.projectID + ")"};
  }
  return {"create", "봉인(BOOTSTRAP.md) — project_id " + s.projectID};
}

void preview(RunState& s, const std::string& sealText) {
  std::string& info = s.report.info;
  info += "에이전트 ID: " + s.report.agentID + " (" + s.agentSource + ") — " +
          (s.plan.agentAdded ? "목록에 새로 등록" : "이미 이 사용자로 등록됨") + "\n";
  // `proc` is set only for an unsealed repository, so a preview for a sealed one has no
  // initialization part.
  if (s.proc) {
    const auto& record = s.proc->record;
    info += "초기화(PROJECT-INITIALIZATION.md):\n  모드: " + s.proc->mode + "\n  대상: " +
            gitlab::maskSecrets(s.conn.project) + " · 되돌릴 리비전 " + s.proc->head + "\n";
    info += "  템플릿: " + record.template_.templateID + " @ " + record.template_.revision + "\n  project_id: " +
            s.projectID + " (" + idSource(s.request) + ")\n";
    info += "  초기화 Issue: 파일보다 먼저 만든다 — " + std::string(issueTitlePrefix) + s.conn.project + "\n";
  }
  info += previewText(s.plan, s.report.pack);
  info += "  봉인 (" + sealText + "):\n    " + std::string(WorkflowBootstrap::bindingPath) + "\n    " +
          std::string(WorkflowBootstrap::lockPath) + "\n";
}

// The first half: every check, the plan and the preview. True when the apply may follow.
bool check(RunState& s) {
  const Env& env = s.env;
  Report& report = s.report;
  Connected connected = connect(env.dir, *env.git, *env.platform, env.glabFound ? env.glabFound : glabInstalled, s.stop);
  // The results are taken over before `ok` is looked at, so a failed connection still shows its
  // reasons in the report.
  for (auto& result : connected.results) report.results.push_back(std::move(result));
  if (!connected.ok || s.stop.stop_requested()) return false;
  s.conn = connected.conn;
  report.project = s.conn.project;
  report.info += "GitLab 프로젝트: " + gitlab::maskSecrets(s.conn.project) + " (사용자 " + s.conn.user + ")\n";

  // The choice needs the connected user and the agents already in the record, so it cannot come
  // before the connection.
  AgentIDChoice agent = agentID(s.request.agent, env.dir, s.conn.user, registeredAgents(env.dir));
  report.results.push_back(agent.result);
  if (!passed(agent.result)) return false;
  report.agentID = agent.id;
  s.agentSource = agent.source;

  if (env.pack == nullptr) {
    s.add(std::string(checkPack), Status::blocked, "pack_unavailable", std::nullopt, std::string(kNoPack));
    return false;
  }
  auto packed = packFiles(*env.pack);
  if (!packed) {
    s.add(std::string(checkPack), Status::blocked, "pack_unavailable", std::nullopt, packed.error().description());
    return false;
  }
  // These digests come from the pack itself and not from `packed`, whose label policy is rewritten
  // below for this project.
  const WorkflowRecord::Pack recordPack{std::string(WorkflowPackEmbedded::name), env.pack->version(),
                                        env.pack->packDigest(), env.pack->correctionsDigest(),
                                        env.pack->pin().distributionDigest, env.pack->pin().sourceRevision};
  report.pack = std::string(WorkflowPackEmbedded::name) + " " + env.pack->version();

  WorkflowBootstrap::ResolvedProjectID id = WorkflowBootstrap::resolveProjectID(s.request.projectID, s.conn.project);
  report.results.push_back(id.result);
  if (!passed(id.result)) return false;
  s.projectID = id.id;
  report.projectID = id.id;

  auto inputs = WorkflowBootstrap::inputs(*env.pack);
  if (!inputs) {
    s.add(std::string(checkSeal), Status::blocked, std::string(WorkflowBootstrap::codeInputs), std::nullopt,
          inputs.error().description());
    return false;
  }
  s.inputs = std::move(*inputs);
  // The seal is built in memory here, so its findings end the run before any project file is
  // planned or written.
  WorkflowBootstrap::Built built = WorkflowBootstrap::build(s.inputs, s.projectID);
  if (!built.seal) {
    report.results.push_back({std::string(checkSeal), Status::failed, std::move(built.findings)});
    return false;
  }
  s.seal = std::move(*built.seal);
  // Only the label policy depends on the project. It has to be filled after the project ID is
  // settled and before `packed` is moved into the plan's input.
  for (File& file : *packed) {
    if (file.path != labelPolicyProject) continue;
    auto filled = fillLabelPolicy(file.content, s.projectID);
    if (!filled) {
      s.add(std::string(checkPack), Status::blocked, "pack_unavailable", std::nullopt, filled.error().description());
      return false;
    }
    file.content = std::move(*filled);
  }

  // The gate is judged with `s.inputs`, so this must stay below the assignment of the inputs.
  const WorkflowBootstrap::Status gate = s.judge();
  // Both parts have to be absent. With just one of them present the repository does not count as
  // unsealed, and no initialization is prepared.
  const bool unsealed = !gate.binding && !gate.lock;
  if (gate.state == WorkflowBootstrap::partial || gate.state == WorkflowBootstrap::invalid) {
    report.bootstrap = gate.state;
    report.info += WorkflowBootstrap::gateText(gate);
    report.results.push_back(WorkflowBootstrap::gateResult(checkSeal, gate));
    report.info += kNothingWritten;
    return false;
  }
  if (s.stop.stop_requested()) return false;

  // Only an unsealed repository needs the documents, the HEAD revision and a mode. Leaving `proc`
  // empty for the others is what later sends the apply to its plain rewrite of files.
  if (unsealed) {
    auto documents = docs(*env.pack);
    if (!documents) {
      s.add(std::string(checkPack), Status::blocked, "pack_unavailable", std::nullopt, documents.error().description());
      return false;
    }
    Identity head = identity(env.dir, *env.git, s.stop);
    report.results.push_back(head.result);
    if (!passed(head.result) || s.stop.stop_requested()) return false;
    Mode chosen = mode(env.dir, gate.state, documents->documents, s.inputs.releaseVersion);
    report.results.push_back(chosen.result);
    if (!passed(chosen.result)) {
      report.bootstrap = gate.state;
      report.info += WorkflowBootstrap::gateText(gate);
      report.info += kNothingWritten;
      return false;
    }
    const auto templ = documents->documents.find(WorkflowInitialization::templatePath);
    s.proc = Proc{chosen.mode, head.head, std::move(documents->schema),
                  templ == documents->documents.end() ? std::string() : text::repairUTF8(templ->second),
                  draft(s, chosen.mode, head.head)};
    report.mode = chosen.mode;
    report.rollbackRevision = head.head;
  }

  // The input is kept in the state because the apply plans a second time from a copy of it, once
  // the Issue number is known. `packed` is moved from here and must not be read afterwards.
  s.input.dir = env.dir;
  s.input.files = std::move(*packed);
  s.input.pack = recordPack;
  s.input.conn = s.conn;
  s.input.agentID = report.agentID;
  s.input.now = env.now->now();
  s.input.git = env.git.get();
  // Only an initialization in the derived mode sets this; without a `proc` it is false.
  s.input.noCopy = s.proc && s.proc->mode == WorkflowInitialization::modeDerived;
  s.input.stop = s.stop;
  Prepared prepared = prepare(s.input);
  report.results.push_back(prepared.result);
  if (!prepared.plan || s.stop.stop_requested()) return false;
  s.plan = std::move(*prepared.plan);

  addFileLines(s);
  const auto [sealAction, sealText] = sealLine(s, gate, unsealed);
  // The two seal files share one action and text, because the apply writes them in a single call.
  for (std::string_view path : {WorkflowBootstrap::bindingPath, WorkflowBootstrap::lockPath}) {
    report.files.push_back({std::string(path), sealAction, sealText, 0, 0});
  }
  // The preview comes before the refusals below, so the report shows the plan even when the run is
  // then blocked or stops on request.
  preview(s, sealText);

  // A skipped item is a file that stays as it is although the pack's differs. Other modes accept
  // that, but the copy mode cannot go on. All conflicts are gathered first, so three skipped files
  // give three findings in one result.
  if (s.proc && s.proc->mode == WorkflowInitialization::modeCopy) {
    std::vector<WorkflowCheckFinding> conflicts;
    for (const Item& item : s.plan.items) {
      if (item.action != Action::skip) continue;
      conflicts.push_back({"target_conflict", item.path,
                           "이 저장소의 파일이 팩과 달라 copy-into-existing-target을 진행할 수 없다 — 사람이 정리한 뒤 "
                           "다시 실행한다(덮어쓰지 않는다)"});
    }
    if (!conflicts.empty()) {
      report.results.push_back({std::string(checkMode), Status::blocked, std::move(conflicts)});
      report.info += kNothingWritten;
      return false;
    }
  }
  // A plan without changes is the end only for a sealed project. An unsealed one whose files all
  // match still needs its Issue, its record check and its seal.
  if (!s.plan.changes() && !unsealed) {
    report.results.push_back({std::string(checkWrite), Status::passed, {}});
    report.info += "바꿀 것이 없다: 아무것도 쓰지 않았다\n";
    s.reportGate();
    return false;
  }
  // This is looked at before the approval, so a request with both flags set stops here and writes
  // nothing.
  if (s.request.plan) {
    report.info += "--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다\n";
    return false;
  }
  if (!s.request.approved) {
    s.add(std::string(checkConfirm), Status::blocked, "not_confirmed", std::nullopt,
          "사용자의 확인이 없어 쓰지 않았다. 미리보기를 사용자에게 보여 주고 분명한 yes를 받은 뒤 confirm:true로 다시 "
          "실행한다");
    return false;
  }
  return !s.stop.stop_requested();
}

// Clears the folders an approved run may write in (those of the pack's files, the record and the seal) of
// the temporary files of writers killed before.
void sweepPackFolders(const WriteLock& lock, const Env& env) {
  // The record and the seal come first in the list, so their folders are swept even when the pack
  // is absent or its files cannot be read.
  std::vector<std::string> paths = {std::string(WorkflowRecord::path), std::string(WorkflowBootstrap::bindingPath)};
  if (env.pack != nullptr) {
    if (auto files = packFiles(*env.pack)) {
      for (const File& file : *files) paths.push_back(file.path);
    }
  }
  lock.sweep(foldersOf(paths));
}

}  // namespace

WorkflowBootstrap::Status RunState::judge() const {
  // The callback hands over the inputs already loaded by the check, so the gate is judged against
  // the same values the seal was built from.
  return WorkflowBootstrap::judge(env.dir, [this]() -> std::expected<WorkflowBootstrap::Inputs, WorkflowError> {
    return inputs;
  });
}

// The gate result has to stay the last one appended, since the initialization reads the end of the
// list right after this call to decide between complete and failed.
void RunState::reportGate() {
  const WorkflowBootstrap::Status gate = judge();
  report.bootstrap = gate.state;
  report.info += WorkflowBootstrap::gateText(gate);
  report.results.push_back(WorkflowBootstrap::gateResult(checkSeal, gate));
}

void RunState::add(std::string validator, WorkflowCheckResult::Status status, std::string code,
                   std::optional<std::string> path, std::string message) {
  report.results.push_back({std::move(validator), status, {{std::move(code), std::move(path), std::move(message)}}});
}

Report run(const Env& env, const Request& request, std::stop_token stop) {
  RunState state{env, request, stop};
  // Two runs on one clone would plan against each other's half-written record.
  const WriteLock lock(env.dir);
  // A held lock ends the run before any check or sweep. Once taken, the lock lives until this
  // function returns and so covers the apply as well.
  if (lock.busy()) {
    state.add(std::string(checkWrite), Status::blocked, std::string(writerBusyCode), std::nullopt,
              std::string(writerBusy));
    return state.report;
  }
  // Temporary files are cleared only for a run that may write. Approved together with plan-only
  // gives false, in line with the early stop in the check.
  const bool writing = request.approved && !request.plan;
  if (writing) sweepPackFolders(lock, env);
  if (!check(state)) return state.report;
  // The second sweep goes by the finished plan, which exists only after the check.
  if (writing) lock.sweep(state.plan);
  apply(state);
  return state.report;
}

bool glabInstalled() {
  const char* path = std::getenv("PATH");
  // An unset PATH is passed as no value, which keeps it apart from an empty one. The login shell's
  // path matters because a program started from a desktop often has a shorter PATH than a
  // terminal.
  const auto folders = gitlab::searchDirs(path == nullptr ? std::nullopt : std::optional<std::string_view>(path),
                                          gitlab::loginShellPath());
  return gitlab::find("glab", folders).has_value();
}

}  // namespace quv::workflow::WorkflowInit
