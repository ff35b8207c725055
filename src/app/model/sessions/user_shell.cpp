// "!" lines: the user's own shell command, run in the session's folder through the Bash tool on a worker,
// shown as a shell card while the session is shown and stored in the transcript as a user message the model
// reads on its next turn. A line from a paired device runs only after the PC approved it.
#include <algorithm>

#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/composer/shell_line.h"
#include "engine/proc/sandbox.h"
#include "engine/tools/bash_tool.h"

namespace quv::app {
namespace {

// What the worker hands back: the tool's answer and, when the record could not be stored, why.
struct ShellOutcome {
  std::string output;
  bool failed = false;
  std::optional<std::string> storeError;
};

}  // namespace

std::optional<std::string> AppModel::shellTarget(const std::optional<std::string>& session) const {
  const std::optional<std::string> target = session ? session : *s_.selectedID;
  if (!target) return std::nullopt;
  const auto& metas = *s_.sessions;
  if (std::ranges::none_of(metas, [&](const SessionMeta& meta) { return meta.id == *target; })) return std::nullopt;
  if (std::ranges::find(*s_.openIDs, *target) == s_.openIDs->end()) return std::nullopt;
  if (s_.runs->contains(*target) || s_.shellRunning->contains(*target)) return std::nullopt;
  return target;
}

void AppModel::refuseShell(const std::optional<std::string>& session) {
  if (session) {
    topics_.remote->remoteScreenLine(*session, "notice", std::string(shell_line::waitForRun));
  } else {
    setNotice(std::string(shell_line::waitForRun));
  }
}

void AppModel::runShell(const std::string& command, const std::optional<std::string>& session) {
  QUV_REQUIRE_MAIN_THREAD();
  const auto target = shellTarget(session);
  if (!target) {
    refuseShell(session);
    return;
  }
  if (session) {
    deviceShell(command, *session);
    return;
  }
  startShell(*target, command);
}

QCoro::Task<> AppModel::deviceShell(std::string command, std::string session) {
  QPointer self(this);
  const bool approved = co_await topics_.remote->approveDeviceShell(session, command);
  if (!self || !approved) co_return;
  // The session may have changed while the PC was asked.
  if (!shellTarget(session)) {
    refuseShell(session);
    co_return;
  }
  startShell(session, command);
}

void AppModel::startShell(const std::string& id, const std::string& command) {
  const auto metas = *s_.sessions;
  const auto meta = std::ranges::find(metas, id, &SessionMeta::id);
  s_.shellRunning.modify([&](StringSet& running) { running.insert(id); });
  if (*s_.selectedID == id) {
    editTranscript(id, [command](ChatTranscript& transcript) { transcript.addShell(command, std::nullopt, false); });
  }
  ToolContext context;
  context.cwd = meta->cwd;
  context.sandbox = ::quv::sandbox::policyForMode(meta->permissionMode);
  shellTask(id, command, std::move(context));
}

QCoro::Task<> AppModel::shellTask(std::string id, std::string command, ToolContext context) {
  QPointer self(this);
  auto work = [store = s_.workspace->store(), clock = env_.clock, id, command,
               context = std::move(context)](std::stop_token stop) {
    const auto tool = BashTool::forShell("/bin/bash", true);
    JSONObject input;
    input["command"] = JSONValue(command);
    input["description"] = JSONValue(std::string(model_texts::userShellDescription));
    ToolOutput answer = tool->run(JSONValue(std::move(input)), context, stop);
    ShellOutcome outcome{std::move(answer.content), answer.isError, std::nullopt};
    const Message report{Role::user, {TextBlock{shell_line::message(command, outcome.output)}}};
    if (auto stored = store.append(SessionEvent::message(report, clock->now()), id); !stored) {
      outcome.storeError = stored.error().describe();
    }
    return outcome;
  };
  std::optional<ShellOutcome> done = co_await onWorker(*env_.workers, this, std::move(work));
  if (!self) co_return;
  ShellOutcome outcome = done ? std::move(*done) : ShellOutcome{{}, true, std::nullopt};
  if (outcome.storeError) setNotice(std::string(model_texts::shellStoreFailed) + *outcome.storeError);
  s_.shellRunning.modify([&](StringSet& running) { running.erase(id); });
  if (*s_.selectedID == id) {
    editTranscript(id, [output = outcome.output, failed = outcome.failed](ChatTranscript& transcript) {
      transcript.finishShell(output, failed);
    });
  }
}

}  // namespace quv::app
