// Loop jobs: the /loop command, the one-second ticker on the model's timers, the reasons a session cannot take
// a loop run, and the steps of a pass carried out in order.
#include <QtCore/QPointer>
#include <QtCore/QTimeZone>

#include <utility>

#include "app/model/app_model.h"
#include "app/model/workgroups/loops_model.h"
#include "app/model/sessions/send_reason.h"
#include "core/composer/slash_commands.h"
#include "core/status/workgroup_text.h"
#include "core/remote/remote_input.h"
#include "engine/base/text.h"
#include "engine/goals/loop_text.h"
#include "engine/workgroups/workgroup_orchestrator.h"

namespace quv::app {
namespace {

constexpr std::chrono::seconds tickEvery{1};
constexpr std::string_view stopWord = "stop";
constexpr std::string_view listWord = "list";

}  // namespace

LoopsModel::LoopsModel(AppModel& model) : model_(model) {
  // Held notices go out on the turn after a read ends, once its transcript is the shown one.
  connect(&model_.state().publisher, &Publisher::changed, this, [this](Field field) {
    // Other field changes are ignored, and nothing is queued while no notice is held.
    if (field != Field::of(SessionsField::loadingSession) || heldNotices_.empty()) return;
    QMetaObject::invokeMethod(this, [this] { sayHeld(); }, Qt::QueuedConnection);
  });
}

LoopsModel::~LoopsModel() = default;

// Counts jobs, not tables, because a table stays in loops_ after its last job is gone: tables with
// 2 and 0 jobs give 2.
std::size_t LoopsModel::loopCount() const {
  std::size_t count = 0;
  for (const auto& [id, table] : loops_) count += table.jobs.size();
  return count;
}

// Picks one of three places: the held list while the shown session is still loading, the visible
// transcript plus the paired device when it is shown, or the stored transcript of a session in the
// background.
void LoopsModel::say(const std::string& text, const std::string& session) {
  SessionsAndRuns& s = model_.state();
  if (*s.selectedID == session && *s.loadingSession == session) {
    heldNotices_.emplace_back(session, text);
    return;
  }
  if (*s.selectedID == session) {
    s.transcript.modify([&](ChatTranscript& transcript) { transcript.addNotice(text); });
    model_.topics().remote->remoteNotice(text);
    return;
  }
  model_.editTranscript(session, [text](ChatTranscript& transcript) { transcript.addNotice(text); });
}

void LoopsModel::sayHeld() {
  // The list is emptied before the loop because say() may put a notice back while its session is
  // still loading. Walking the member itself would break when it grows.
  for (auto& [session, text] : std::exchange(heldNotices_, {})) say(text, session);
}

void LoopsModel::loopCommand(const std::string& text, const std::string& session) {
  QUV_REQUIRE_MAIN_THREAD();
  const std::string trimmed(text::trim(text, text::TrimSet::whitespacesAndNewlines));
  // Works on a copy, so each path that changes the table must write it back to loops_.
  LoopJobs table = loops_.contains(session) ? loops_.at(session) : LoopJobs{};
  if (trimmed.empty() || trimmed == listWord) {
    // "stop" counts only alone or before a space: "stop 2" hands " 2" to the table, while
    // "stopwatch" falls through and is treated as a new job.
    model_.setNotice(table.list());
  } else if (trimmed == stopWord || trimmed.starts_with(std::string(stopWord) + " ")) {
    model_.setNotice(table.stop(std::string_view(trimmed).substr(stopWord.size())));
  } else {
    auto [job, message] = table.add(trimmed, model_.env().clock->now());
    // Stored before the timer starts, so the first tick finds the job.
    loops_.insert_or_assign(session, table);
    if (!job) {
      model_.setNotice(message);
    } else {
      // An accepted job is recorded in its session's transcript, whereas a refusal is only a
      // passing notice.
      say(message, session);
      startLoopTimer();
    }
    return;
  }
  loops_.insert_or_assign(session, std::move(table));
}

void LoopsModel::startLoopTimer() {
  // One ticker serves the jobs of all sessions, so a further job must not start another.
  if (loopTimer_.active()) return;
  if (!loopActivity_) loopActivity_ = LoopActivity{std::string(activityReason)};
  QPointer<LoopsModel> self(this);
  loopTimer_ = model_.env().timers->every(tickEvery, this, [self] {
    if (self) self->loopTick();
  });
}

// A run waiting for approval is also in runs, so the approval is checked first to give the more
// precise reason. Compacting is a single flag for the app and holds back loops in every session.
std::optional<std::string> LoopsModel::loopBusyReason(const std::string& session) const {
  const SessionsAndRuns& s = model_.state();
  if (const auto run = s.runs->find(session); run != s.runs->end()) {
    if (run->second->approvals->pending()) return std::string(loop_text::busyApproval);
    return std::string(loop_text::busyRunning);
  }
  if (*s.isCompacting) return std::string(loop_text::busyCompacting);
  return std::nullopt;
}

void LoopsModel::loopTick() {
  ++passes_;
  const WallTime now = model_.env().clock->now();
  const std::string zone = QTimeZone::systemTimeZoneId().toStdString();
  // The ids are copied and each table is looked up again, because carrying out a step may change
  // loops_ and invalidate an iterator.
  std::vector<std::string> ids;
  ids.reserve(loops_.size());
  for (const auto& [id, table] : loops_) ids.push_back(id);

  for (const std::string& id : ids) {
    const auto found = loops_.find(id);
    if (found == loops_.end() || found->second.jobs.empty()) continue;
    // The busy reason is read once per session, before its steps. A run started by the first step
    // therefore does not alter the steps already chosen, though sending may still refuse a later
    // prompt.
    const std::vector<LoopJobs::Step> steps = found->second.due(now, loopBusyReason(id));
    for (const LoopJobs::Step& step : steps) {
      if (const auto* ended = std::get_if<LoopJobs::Ended>(&step)) {
        say(loop_text::ended(ended->id, ended->prompt), id);
      } else if (const auto* waited = std::get_if<LoopJobs::Waited>(&step)) {
        say(loop_text::waited(waited->id, waited->since, waited->why, waited->prompt, zone), id);
      } else if (const auto* run = std::get_if<LoopJobs::Run>(&step)) {
        // Announced before it is carried out, so the notice precedes whatever the prompt adds.
        say(loop_text::running(run->id, run->run, run->prompt), id);
        carryOut(run->prompt, id);
      }
    }
  }
  releaseIdleLoopLocks();
  // Checked after the steps, since a pass can end the last job. The next accepted /loop command
  // starts the ticker again.
  if (loopCount() == 0) {
    loopTimer_.stop();
    loopActivity_.reset();
  }
}

void LoopsModel::carryOut(const std::string& prompt, const std::string& session) {
  // The orchestrator's tick prompt must match exactly and is taken out first, so it is neither
  // sent as text nor parsed as a command.
  if (prompt == workgroup_orchestrator::tick) return workgroupTick(session);
  const std::optional<SlashInput> input = slash_commands::parse(prompt);
  if (!input) {
    if (const auto refused = sendForLoop(prompt, session, loop_text::cannotTake)) {
      model_.setNotice(loop_text::notSent(*refused));
    }
    return;
  }
  // A slash command passes the same verdict as one from a paired device. Only a Run verdict is
  // performed; any other outcome becomes a notice.
  const RemoteInput::Verdict verdict = RemoteInput::verdict(*input);
  if (const auto* allowed = std::get_if<RemoteInput::Verdict::Run>(&verdict.value)) {
    model_.topics().remote->remotePerform(allowed->action, *input, session);
  } else {
    model_.setNotice(loop_text::notFromLoop(prompt));
  }
}

std::optional<std::string> LoopsModel::sendForLoop(const std::string& prompt, const std::string& session,
                                                   std::string_view fallback) {
  // Gives nothing when the prompt was sent. A refusal without its own reason gets the caller's
  // fallback, so the caller always has a text to show.
  SendAttempt attempt = sendWithReason(model_, prompt, session);
  if (attempt.sent) return std::nullopt;
  return attempt.reason ? std::move(*attempt.reason) : std::string(fallback);
}

std::string LoopsModel::setWorkgroupAuto(bool on, const std::string& session) {
  if (on) {
    // The published set is modified only when membership really changes. The run count below goes
    // back to zero on each switch-on, even if handling was already on.
    if (workgroupOff->contains(session)) workgroupOff.modify([&](StringSet& off) { off.erase(session); });
    workgroupRuns_[session] = 0;
    return std::string(workgroup_text::on);
  }
  if (!workgroupOff->contains(session)) workgroupOff.modify([&](StringSet& off) { off.insert(session); });
  return std::string(workgroup_text::off);
}

bool LoopsModel::skipTold(const std::string& session, const std::string& key) const {
  const auto found = workgroupSkipTold_.find(session);
  return found != workgroupSkipTold_.end() && found->second.contains(key);
}

void LoopsModel::noteSkipTold(const std::string& session, const std::string& key) {
  workgroupSkipTold_[session].insert(key);
}

}  // namespace quv::app
