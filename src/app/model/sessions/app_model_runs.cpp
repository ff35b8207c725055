// The shown session's transcript and run: the transcript-edit route, the copy of the shown run into the
// published fields, and the lines subagents and stuck tools add.
#include <utility>

#include "app/model/app_model.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/composer/input_history.h"
#include "core/transcript/chat_window.h"
#include "engine/base/korean_particles.h"

namespace quv::app {

bool AppModel::editTranscript(std::string_view id, const std::function<void(ChatTranscript&)>& edit) {
  QUV_REQUIRE_MAIN_THREAD();
  const auto& runs = *s_.runs;
  const auto found = runs.find(id);
  if (found != runs.end() && found->second->seeding) {
    // The run's transcript is still being read: the edit waits for it, shown or not.
    found->second->waitingEdits.push_back(edit);
    return true;
  }
  if (*s_.selectedID && **s_.selectedID == id) {
    ++s_.chatEdits;
    s_.transcript.modify(edit);
    return true;
  }
  if (found == runs.end()) return false;
  // Hold the run itself: the edit may end it.
  const std::shared_ptr<SessionRun> run = found->second;
  return editRunTranscript(*run, edit);
}

bool AppModel::editRunTranscript(SessionRun& run, const std::function<void(ChatTranscript&)>& edit) {
  if (run.parked) {
    if (!run.parked->edit(edit, *env_.clock)) {
      // The spill failed while folding: the run goes on without a transcript to show, read again when shown.
      run.parked.reset();
    }
    return true;
  }
  if (!run.hidden) return false;
  // The copy moves out so the edit owns the only storage; a run the edit ended gets nothing back.
  ChatTranscript copy = std::move(*run.hidden);
  run.hidden.reset();
  const bool listed = s_.runs->contains(run.id);
  edit(copy);
  const auto again = s_.runs->find(run.id);
  const bool ended = listed && (again == s_.runs->end() || again->second.get() != &run);
  if (!ended) run.hidden = std::move(copy);
  return true;
}

void AppModel::hideRunTranscript(SessionRun& run, const ChatTranscript& transcript) {
  run.parked = ParkedTranscript::park(transcript, s_.workspace->root());
  if (run.parked) {
    run.hidden.reset();
  } else {
    run.hidden = transcript;
  }
}

std::optional<ChatTranscript> AppModel::takeRunTranscript(SessionRun& run) {
  if (auto hidden = std::exchange(run.hidden, std::nullopt)) return hidden;
  auto parked = std::exchange(run.parked, std::nullopt);
  return parked ? parked->takeLending(*env_.clock, chat_window::initialTurns) : std::nullopt;
}

void AppModel::syncShownRun() {
  std::shared_ptr<SessionRun> run;
  if (*s_.selectedID) {
    if (const auto found = s_.runs->find(**s_.selectedID); found != s_.runs->end()) run = found->second;
  }
  s_.runTurn = run ? run->turn : 0;
  s_.runMaxTurns = run ? run->maxTurns : 0;
  s_.runStart = run ? std::optional<WallTime>(run->start) : std::nullopt;
  // A session without a run may wait for the PC's answer to a paired device's shell line.
  std::optional<ToolApprovalRequest> shown;
  if (run) {
    shown = run->shownApproval;
  } else if (*s_.selectedID) {
    shown = topics_.remote->deviceShellApproval(**s_.selectedID);
  }
  s_.pendingApproval.setIfChanged(std::move(shown));
  const std::shared_ptr<PromptQueue> queue = shownQueue();
  s_.queued = queue ? queue->snapshot() : std::vector<std::string>{};
}

bool AppModel::isRunning() const { return *s_.selectedID && s_.runs->contains(**s_.selectedID); }

void AppModel::noteStuck(const std::string& tool, const std::string& path, const std::string& session) {
  std::string text = std::string(model_texts::stuckStart) + korean::withParticle(tool, korean::Particle::subject) +
                     std::string(model_texts::stuckMiddle) + path;
  if (*s_.selectedID == session) {
    s_.transcript.modify([&](ChatTranscript& transcript) { transcript.addNotice(std::move(text)); });
  } else {
    setNotice(std::move(text));
  }
}

void AppModel::subagentsChanged() {
  if (const auto& selected = *s_.selectedID) {
    s_.liveRuns = s_.subagents->live(*selected);
    s_.runningTasks = static_cast<int>(s_.subagents->tasks().runningCount(*selected));
  } else {
    s_.liveRuns = std::vector<goals::LiveRun>{};
    s_.runningTasks = 0;
  }
}

void AppModel::taskLine(const std::string& session, const SessionEvent& event) {
  if (*s_.selectedID != session) return;
  s_.transcript.modify([&](ChatTranscript& transcript) { transcript.addTaskEvent(event); });
}

void AppModel::clearSuggestion() {
  ++s_.suggestionGen;
  s_.suggestionTask.cancel();
  if (*s_.suggestion) s_.suggestion = std::nullopt;
}

void AppModel::dropRecap() {
  s_.recapTask.cancel();
  s_.recapTimer.stop();
  s_.recap = AwayRecapState{};
}

InputHistory& AppModel::inputHistory() {
  if (!s_.inputHistory) s_.inputHistory = std::make_unique<InputHistory>(env_.paths.dataRoot / "history");
  return *s_.inputHistory;
}

std::pair<goals::SubagentRunner::Changed, goals::SubagentRunner::TaskEvent> AppModel::subagentCallbacks() {
  // Called on the runner's threads: hop to the GUI thread and find the model there, if it is still alive.
  QPointer<AppModel> self(this);
  goals::SubagentRunner::Changed changed = [self] {
    postToMain([self] {
      if (self) self->subagentsChanged();
    });
  };
  goals::SubagentRunner::TaskEvent taskEvent = [self](const std::string& session, const SessionEvent& event) {
    postToMain([self, session, event] {
      if (self) self->taskLine(session, event);
    });
  };
  return {std::move(changed), std::move(taskEvent)};
}

}  // namespace quv::app
