// The run task: one per run, on the GUI thread. It reads the engine's events to the stream's end, folds each
// into the model and the session's transcript, then ends the run: timing samples, the stand-in result of a
// run that gave none, the session's memory, an interrupted goal, the run record, a goal proposal and a
// next-prompt suggestion.
//
// The goal controller's header comes before any Qt header: it has a member named like Qt's `emit` keyword.
#include "engine/goals/goal_controller.h"

#include <QtCore/QPointer>

#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "app/model/app_model.h"
#include "app/model/runtime/async_stream.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/composer/send_queue.h"
#include "core/settings/quv_strings.h"
#include "core/transcript/chat_window.h"
#include "core/transcript/prompt_suggestion.h"
#include "engine/base/text.h"
#include "engine/policy/permissions/remote_guard_flag.h"
#include "engine/workgroups/workgroup_handover.h"

namespace quv::app {
namespace {

// What the run task keeps while events arrive.
struct RunProgress {
  std::string lastAnswer;
  bool resultSeen = false;
  bool cancelled = false;
  bool succeeded = false;
  bool firstToken = true;
  bool afterMessage = false;
  bool textPending = false;
  bool thinkingPending = false;
  // A delta of the events not yet in the transcript has been seen: it started the shown-delta sample when the
  // session is shown.
  bool deltaSampled = false;
  // Tool-use id to (tool name, input), from its start until it finishes.
  std::map<std::string, std::pair<std::string, JSONValue>, std::less<>> toolInputs;
};

// The most events one transcript edit takes.
constexpr std::size_t handledLimit = 512;

std::string answerText(const Message& message) {
  std::string joined;
  for (const Block& block : message.blocks) {
    if (const auto* piece = std::get_if<TextBlock>(&block)) joined += piece->text;
  }
  return joined;
}

// The index of the last text delta of the run of them that starts at `from`.
std::size_t lastTextDelta(std::span<const EngineEvent> events, std::size_t from) {
  std::size_t last = from;
  while (last + 1 < events.size() && std::holds_alternative<EngineEvent::TextDelta>(events[last + 1].value)) ++last;
  return last;
}

// The result of a run whose stream ended without one.
EngineEvent interruptedResult() {
  RunResult result;
  result.subtype = RunResult::Subtype::cancelled;
  result.terminalReason = std::string(model_texts::interrupted);
  return EngineEvent{EngineEvent::Result{std::move(result)}};
}

}  // namespace

void AppModel::seedHidden(SessionRun& run, const std::string& id) {
  if (s_.endedCopy && s_.endedCopy->id == id) {
    if (s_.endedCopy->parked) {
      run.parked = std::move(s_.endedCopy->parked);
    } else {
      run.hidden = std::move(s_.endedCopy->transcript);
    }
    s_.endedCopy.reset();
    return;
  }
  const auto cached = s_.readChats.find(id);
  const auto fingerprint = s_.workspace->fingerprint(id);
  if (cached != s_.readChats.end() && fingerprint && cached->second.fingerprint == *fingerprint &&
      !(s_.lentRead && s_.lentRead->id == id)) {
    // A parked read is shared with the run, which adds its edits to its own copy.
    if (cached->second.parked) {
      run.parked = cached->second.parked;
    } else {
      run.hidden = cached->second.chat.transcript;
    }
    return;
  }
  run.seeding = true;
}

QCoro::Task<> AppModel::runTask(RunStart start) {
  QPointer<AppModel> self(this);
  const std::string id = start.session;
  const std::shared_ptr<SessionRun> run = start.run;
  const std::shared_ptr<goals::GoalController> goal = start.setup.goal;

  // The goal's set-up for this run, and an unseen session's transcript read before the engine appends to it:
  // one trip to a worker for both. Without a read, and with a goal that has nothing to resume and is free, the
  // set-up is done here instead, and the run goes on in the next turn as it would after the trip.
  auto prepare = [goal, options = start.setup.goalOptions, verifier = start.setup.goalVerifier,
                  workspace = run->seeding ? std::optional<Workspace>(*s_.workspace) : std::nullopt,
                  gate = s_.readGate, id](std::stop_token) {
    goal->configure(options, verifier);
    goal->resumeAwaitingUser();
    if (workspace && gate) gate(id);
    // Read lending, as a shown session's read is: it may be shown (selected meanwhile) as it is.
    if (!workspace) return std::optional<ChatTranscript>();
    return std::optional<ChatTranscript>(workspace->chat(id, workspace->root(), chat_window::initialTurns).transcript);
  };
  auto setUpHere = [goal, &setup = start.setup, seeding = run->seeding] {
    using Prepared = std::optional<ChatTranscript>;
    if (seeding || !goal->configureAtOnce(setup.goalOptions, setup.goalVerifier)) return std::optional<Prepared>();
    return std::optional<Prepared>(Prepared());
  };
  std::optional<std::optional<ChatTranscript>> prepared =
      co_await onWorkerUnless(*env_.workers, this, std::move(setUpHere), std::move(prepare));
  if (!self) co_return;
  if (run->seeding) {
    ChatTranscript seeded = prepared && *prepared ? std::move(**prepared) : ChatTranscript(*env_.clock);
    for (const auto& edit : run->waitingEdits) edit(seeded);
    run->waitingEdits.clear();
    run->seeding = false;
    if (*s_.selectedID == id && s_.runs->contains(id) && s_.runs->at(id) == run) {
      // Selected meanwhile: the selection showed loading and takes the seed over.
      s_.loadingSession = std::nullopt;
      ++s_.chatEdits;
      replaceTranscript(std::move(seeded));
      syncShownRun();
    } else {
      hideRunTranscript(*run, seeded);
      dropOnWorker(*env_.workers, std::move(seeded));
    }
  }

  std::stop_token stop = run->task ? run->task->get_token() : std::stop_token();
  EngineStream events = s_.engine ? s_.engine(*start.setup.agent, start.prompt, start.images, start.attachments, stop)
                                   : start.setup.agent->run(start.prompt, start.images, start.attachments, stop);
  AsyncStream<EngineEvent> stream = bridge(std::move(events), this);
  start.images.clear();
  start.attachments.clear();

  RunProgress p;
  // Puts events into the transcript at one moment; the card of a call whose question is shown stays marked.
  const auto applyAll = [](ChatTranscript& transcript, std::span<const EngineEvent> events, WallTime now,
                           const std::optional<std::string>& asked) {
    for (const EngineEvent& one : events) transcript.apply(one, now);
    if (asked) markWaiting(transcript, *asked, true, now);
  };
  // Puts handled events into the transcript in one edit, each at the moment of that edit. They are read where
  // the stream holds them, unless the edit has to wait for the transcript's read and so takes them along.
  const auto applyHandled = [&](std::span<EngineEvent> handled) {
    if (handled.empty()) return;
    p.deltaSampled = false;
    const WallTime now = env_.clock->now();
    // Each event counts as an edit of the shown transcript.
    if (*s_.selectedID == id) s_.chatEdits += static_cast<std::int64_t>(handled.size()) - 1;
    // The question of a call may be surfaced before the events that show its card: its mark is kept.
    std::optional<std::string> asked;
    if (run->shownApproval) asked = run->shownApproval->toolUseID;
    // An edit that has to wait (for the transcript's read, or while the transcript is parked) takes them along.
    const auto current = s_.runs->find(id);
    // The events are shared rather than held by the edit itself: the edit is copied on its way (into the list of
    // waiting edits), and copying that many events would cost more than applying them.
    if (current != s_.runs->end() && (current->second->seeding || (*s_.selectedID != id && current->second->parked))) {
      auto taken = std::make_shared<const std::vector<EngineEvent>>(std::make_move_iterator(handled.begin()),
                                                                    std::make_move_iterator(handled.end()));
      editTranscript(id, [applyAll, events = std::move(taken), now,
                          asked = std::move(asked)](ChatTranscript& transcript) {
        applyAll(transcript, *events, now, asked);
      });
      return;
    }
    // Named captures: a nested [&] lambda here lost the events when built with g++ 12 (inside a coroutine).
    editTranscript(id, [applyAll, events = handled, now, marked = &asked](ChatTranscript& transcript) {
      applyAll(transcript, events, now, *marked);
    });
  };
  const auto grow = [&] {
    ++run->turn;
    if (*s_.selectedID == id) s_.runTurn = run->turn;
  };
  // The session's memory is written from what the engine wrote, which is all there once the stream's end has
  // come: its flush starts then, while the last events still go into the transcript. So does the read of the
  // session list the run's end shows; it stands unless the process has shown another listing or changed a
  // session's meta since, and the list is read again then.
  bool endSeen = false;
  std::optional<StartedWork<std::expected<void, SessionStoreError>>> flushing;
  std::optional<StartedWork<std::vector<SessionMeta>>> listing;
  const auto listingState = [this] {
    return std::pair(s_.listingsShown, s_.workspace->store().metaCache().changes());
  };
  std::pair<std::uint64_t, std::uint64_t> listingFrom;
  while (true) {
    // The events that arrived together, as the stream holds them: they go into the transcript in one edit
    // before the GUI thread does anything else.
    const std::span<EngineEvent> arrived = co_await stream.nextSome(handledLimit);
    if (!self) co_return;
    if (!endSeen && stream.complete()) {
      endSeen = true;
      if (start.setup.memoryOn && !RemoteGuardFlag::process().isOn()) {
        auto flush = [workspace = *s_.workspace, id, folder = start.folder](std::stop_token) {
          return workspace.flushMemory(id, folder);
        };
        flushing.emplace(startOnWorker(*env_.workers, std::move(flush)));
      }
      listingFrom = listingState();
      listing.emplace(
          startOnWorker(*env_.workers, [workspace = *s_.workspace](std::stop_token) { return workspace.sessions(); }));
    }
    if (arrived.empty()) break;
    std::size_t unapplied = 0;  // arrived[unapplied...] are handled, not yet in the transcript
    for (std::size_t at = 0; at < arrived.size(); ++at) {
      const EngineEvent& event = arrived[at];
      if (start.tracing.trace) start.tracing.trace->observe(event);
      const bool delta = std::holds_alternative<EngineEvent::TextDelta>(event.value) ||
                         std::holds_alternative<EngineEvent::ThinkingDelta>(event.value);
      // The first delta of an edit starts the shown-delta sample, which runs to the next frame: the later
      // ones of the same edit have nothing to start.
      if (delta && !p.deltaSampled && timing().enabled()) {
        p.deltaSampled = true;
        const bool shown = *s_.selectedID == id;
        if (p.firstToken) {
          p.firstToken = false;
          timing().end("stream.first_token");
          if (shown) {
            timing().begin("stream.first_delta");
            timing().arm("stream.first_delta");
          }
        }
        if (shown) timing().beginSample("stream.delta");
      }
      if (const auto* answer = std::get_if<EngineEvent::TextDelta>(&event.value)) {
        if (p.textPending) grow();
        p.afterMessage = p.textPending = p.thinkingPending = false;
        if (topics_.remote->remoteOn()) {
          topics_.remote->remoteDelta(id, "text", answer->text);
        } else if (!start.tracing.trace) {
          // The text deltas right after this one would each change nothing here: they are passed over.
          at = lastTextDelta(arrived, at);
        }
      } else if (const auto* thinking = std::get_if<EngineEvent::ThinkingDelta>(&event.value)) {
        if (p.thinkingPending) grow();
        p.afterMessage = p.textPending = p.thinkingPending = false;
        if (topics_.remote->remoteOn()) topics_.remote->remoteDelta(id, "thinking", thinking->text);
      } else if (const auto* message = std::get_if<EngineEvent::AssistantMessage>(&event.value)) {
        // The last answer is only the report of an orchestrator round.
        if (start.tick) {
          std::string joined = answerText(message->message);
          if (!text::trim(joined, text::TrimSet::whitespacesAndNewlines).empty()) p.lastAnswer = std::move(joined);
        }
        if (p.afterMessage) grow();
        p.afterMessage = p.textPending = p.thinkingPending = true;
      } else if (const auto* started = std::get_if<EngineEvent::ToolStarted>(&event.value)) {
        if (started->name == "Bash") s_.remoteBash.insert_or_assign(id, started->id);
        p.toolInputs.insert_or_assign(started->id, std::pair(started->name, started->input));
      } else if (const auto* finished = std::get_if<EngineEvent::ToolFinished>(&event.value)) {
        if (const auto bash = s_.remoteBash.find(id); bash != s_.remoteBash.end() && bash->second == finished->id) {
          s_.remoteBash.erase(bash);
        }
        if (!s_.liveCallTokens.contains(id)) topics_.account->refreshUsage();
        if (auto tool = p.toolInputs.extract(finished->id)) {
          offerWebPage(id, start.folder, tool.mapped().first, tool.mapped().second, finished->output);
        }
      } else if (std::holds_alternative<EngineEvent::Compacted>(event.value)) {
        s_.liveCallTokens.erase(id);
        topics_.account->refreshUsage();
        compactOutcome(id, std::nullopt);
      } else if (const auto* failed = std::get_if<EngineEvent::CompactFailed>(&event.value)) {
        compactOutcome(id, failed->text);
      } else if (std::holds_alternative<EngineEvent::QueuedPrompt>(event.value)) {
        if (*s_.selectedID == id) s_.queued = run->queue->snapshot();
      } else if (const auto* usage = std::get_if<EngineEvent::CallUsage>(&event.value)) {
        const auto tokens = static_cast<int>(usage->usage.inputTokens + usage->usage.outputTokens);
        s_.liveCallTokens.insert_or_assign(id, tokens);
        if (*s_.selectedID == id) {
          s_.usage.modify([&](SessionUsage& shownUsage) { shownUsage.contextTokens = tokens; });
        }
      } else if (const auto* ended = std::get_if<EngineEvent::Result>(&event.value)) {
        const RunResult& result = ended->result();
        s_.liveCallTokens.erase(id);
        // A request the transport knows never left (a refused connect, an unknown name, a failed handshake)
        // certainly did not reach the server: the run ends with its error, without the uncertain notice.
        const bool uncertain =
            result.subtype == RunResult::Subtype::error && result.requestStage != TransportStage::neverSent &&
            send_classifier::classify(result.errorKind ? std::optional<std::string_view>(*result.errorKind)
                                                       : std::nullopt) == SendFailureClass::uncertain;
        if (uncertain) {
          std::string notice = QuvStrings::t("desktop.mac.send.uncertain", {}, "ko");
          applyHandled(arrived.subspan(unapplied, at - unapplied));
          unapplied = at;
          editTranscript(id, [notice = std::move(notice)](ChatTranscript& transcript) { transcript.addNotice(notice); });
        }
        p.resultSeen = true;
        p.cancelled = result.subtype == RunResult::Subtype::cancelled;
        p.succeeded = result.subtype == RunResult::Subtype::success;
        if (start.tick && p.succeeded) {
          // The round's report for the folder's next orchestrator session, written off the GUI thread.
          env_.workers->submit([handover = WorkgroupHandover(env_.home), report = p.lastAnswer,
                                folder = start.folder, id, now = env_.clock->now()](std::stop_token) {
            handover.save(report, folder, id, now);
          });
        }
      }
    }
    applyHandled(arrived.subspan(unapplied));
  }
  if (!self) co_return;
  // The room the stream kept for the run's events is let go off the GUI thread: a long run's is large.
  if (auto room = stream.releaseRoom(); !room.empty()) dropOnWorker(*env_.workers, std::move(room));

  timing().flush({"stream.delta", "settings.load", "usage.read", "chat.segments", "md.split", "md.inline"});
  if (!p.resultSeen) {
    const EngineEvent stand = interruptedResult();
    const WallTime now = env_.clock->now();
    editTranscript(id, [stand, now](ChatTranscript& transcript) { transcript.apply(stand, now); });
  }
  if (flushing) {
    auto flushed = co_await flushing->answer(this);
    if (!self) co_return;
    if (flushed && !*flushed) setNotice(std::string(model_texts::memoryFailed) + flushed->error().describe());
  }
  if (p.cancelled || !p.resultSeen) {
    auto pause = [goal](std::stop_token) {
      goal->pause(goals::GoalCause::interrupt);
      return true;
    };
    co_await onWorker(*env_.workers, this, std::move(pause));
    if (!self) co_return;
  }
  std::optional<std::vector<SessionMeta>> listed;
  if (listing) {
    listed = co_await listing->answer(this);
    if (!self) co_return;
    if (listingState() != listingFrom) listed.reset();
  }
  runEnded(id, std::move(listed));

  // A proposal to set a goal that the run's model made is offered to the user; without a goal to follow, a
  // successful run (not already followed by the next one from its queue) gets a next-prompt suggestion.
  const std::optional<goals::GoalSnapshot> snapshot = co_await offerGoalProposal(id, goal);
  if (!self) co_return;
  if (p.succeeded && !s_.runs->contains(id) && snapshot && prompt_suggestion::mayStart(*snapshot)) suggestNext(id);
  exportTrace(start.tracing);
}

void AppModel::runEnded(const std::string& id, std::optional<std::vector<SessionMeta>> listing) {
  QUV_REQUIRE_MAIN_THREAD();
  const auto listed = std::ranges::find_if(*s_.sessions, [&](const SessionMeta& meta) { return meta.id == id; });
  if (listed != s_.sessions->end()) topics_.account->detectWindow(listed->model);
  const auto found = s_.runs->find(id);
  if (found == s_.runs->end()) {
    topics_.remote->remoteSync();
    return;
  }
  const std::shared_ptr<SessionRun> run = found->second;
  s_.runs.modify([&](StringMap<std::shared_ptr<SessionRun>>& runs) { runs.erase(id); });
  topics_.remote->remoteSync();
  if (s_.waitingIDs->contains(id)) s_.waitingIDs.modify([&](StringSet& ids) { ids.erase(id); });
  run->approvals->setOnChange({});
  run->approvals->cancelAll(ApprovalCenter::runStopped);
  if (const auto shown = std::exchange(run->shownApproval, std::nullopt)) markCardWaiting(id, shown->toolUseID, false);
  s_.remoteBash.erase(id);
  if (std::ranges::find(*s_.openIDs, id) == s_.openIDs->end()) s_.locks->release(id);
  applyAutoTrips();
  subagentsChanged();
  const std::optional<std::string> selected = *s_.selectedID;
  if (listing) {
    showListing(std::move(*listing), std::nullopt);
  } else {
    reloadSessions();
  }
  if (*s_.selectedID != selected) setSelectedID(selected);
  if (*s_.selectedID == id) syncShownRun();
  topics_.account->refreshUsage();
  // The next run of an unseen session starts from what this one showed: its queue's first prompt, or a send
  // held while offline, takes the ended run's transcript over. Left unused, a long one is freed off the GUI
  // thread, and so is a parked one with the edits (and their events) that waited in it.
  if (run->hidden || run->parked) {
    s_.endedCopy.emplace(id, std::move(run->hidden).value_or(ChatTranscript(*env_.clock)), std::move(run->parked));
    run->hidden.reset();
    run->parked.reset();
  }
  drainQueue(id, run->queue);
  flushHeldSends();
  if (auto unused = std::exchange(s_.endedCopy, std::nullopt)) dropOnWorker(*env_.workers, std::move(*unused));
  // Earlier turns it showed could not be read back while it ran: it is shown again from its file.
  if (s_.unreadTurns == id && !s_.runs->contains(id)) {
    s_.unreadTurns.reset();
    forgetChat(id);
    if (*s_.selectedID == id) showAgainFromFile(id);
  }
}

void AppModel::compactOutcome(const std::string& id, const std::optional<std::string>& failed) {
  if (!failed) {
    s_.compactFailures.modify([&](StringMap<int>& failures) { failures.insert_or_assign(id, 0); });
    return;
  }
  const auto known = s_.compactFailures->find(id);
  const int count = (known == s_.compactFailures->end() ? 0 : known->second) + 1;
  s_.compactFailures.modify([&](StringMap<int>& failures) { failures.insert_or_assign(id, count); });
  if (count >= 3) {
    setNotice(std::string(model_texts::compactOffStart) + std::to_string(count) +
              std::string(model_texts::compactOffEnd) + std::string(text::graphemePrefix(*failed, 200)));
  }
}

}  // namespace quv::app
