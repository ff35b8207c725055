// The pool's request path: one model request through a pooled process, the bookkeeping after its turn, the interrupt
// of a turn whose consumer left, and the waits that never tie a cancelled request to a blocking write or a slow start.
#include <algorithm>
#include <utility>

#include "engine/agentcli/codex_cli.h"
#include "engine/agentcli/wrapper_sessions.h"
#include "engine/agentcli/wrapper_transcript.h"
#include "engine/base/async.h"
#include "engine/stream/run_registry.h"

namespace quv {

namespace {

using SlotPtr = WrapperSessions::SlotPtr;

// An index at or past the end gives an empty list; without the check, the iterator arithmetic
// could pass the end.
std::vector<Message> messagesFrom(const std::vector<Message>& messages, std::size_t first) {
  if (first >= messages.size()) return {};
  return {messages.begin() + static_cast<std::ptrdiff_t>(first), messages.end()};
}

bool hasToolUse(const std::vector<Block>& blocks) {
  return std::any_of(blocks.begin(), blocks.end(),
                     [](const Block& block) { return std::holds_alternative<ToolUseBlock>(block); });
}

// One request on its way through the pool, from the caller's first look at the pool to the end of its stream.
struct Request {
  // Shared ownership keeps the pool alive while the request runs on its own thread.
  std::shared_ptr<WrapperSessions> pool;
  std::string key;
  ModelRequest request;
  WrapperSessions::Start start;
  WrapperSessions::Fingerprints fps;
  std::string sys;
  SlotPtr slot;                                    // matched by the caller, already busy
  std::shared_ptr<WrapperSessions::Latch> stopping;  // the conversation's process is being interrupted
  // Read under the pool's lock when the request is made and handed to add(), whose refusal ends
  // the request as an exiting app.
  std::uint64_t epoch = 0;
  ProviderSink sink;

  // Ends the stream with `error`, or with the cancellation when the consumer left.
  void end(const WrapperError& error, std::stop_token stop) const {
    // A stop often surfaces as some other error, so the cancellation takes precedence over
    // `error`.
    sink.fail(stop.stop_requested() ? ModelError(Cancellation{}) : modelError(error));
  }
  bool endIfCancelled(std::stop_token stop) const {
    if (!stop.stop_requested()) return false;
    sink.fail(Cancellation{});
    return true;
  }

  // A process that holds the conversation: give it what it lacks. False when it cannot serve the request (dropped).
  bool continueMatched(std::stop_token stop) {
    if (!slot->agent->setTools(request.tools)) return false;
    std::size_t held = 0;
    std::vector<std::string> pending;
    {
      // The bookkeeping is shared with other threads, so it is copied under the lock and the
      // slower calls to the agent happen outside it.
      std::lock_guard guard(pool->lock);
      held = slot->seen.size();
      pending = slot->pending;
    }
    // The process holds the first `held` messages. With 4 held and 6 in the request, only those at
    // index 4 and 5 are new.
    const std::vector<Message> newer = messagesFrom(request.messages, held);
    // A process with open tool calls waits for their results, so it gets answers instead of a new
    // text; text typed beside them travels inside the last answer.
    if (!pending.empty()) {
      slot->agent->answer(wrapper_transcript::results(newer, pending));
      return true;
    }
    return WrapperSessions::send(slot->agent, wrapper_transcript::userText(newer), stop).has_value();
  }

  // Tries the cheapest source first: the matched process, then a spare one, then a newly started
  // one. A failure of the first two falls through to the next, while a failure of the last ends
  // the stream.
  void run(std::stop_token stop) {
    if (!slot && stopping) {
      stopping->wait(stop);
      if (endIfCancelled(stop)) return;
      std::lock_guard guard(pool->lock);
      // The interrupted process may have been dropped or kept, so the match is made again.
      // Matching and marking it busy share one lock, or two requests could take the same slot.
      slot = pool->matchLocked(key, fps, sys);
      if (slot) slot->busy = true;
    }
    if (slot && !continueMatched(stop)) {
      pool->drop(slot);
      // Clearing the slot leads into the branches below, which replay the whole conversation to
      // another process.
      slot = nullptr;
    }
    if (!slot) {
      if (endIfCancelled(stop)) return;
      if (SlotPtr spare = pool->takeSpare(key, sys, codex_cli::toolSet(request.tools), stop)) {
        if (!pool->add(spare, fps, epoch)) return end(WrapperError::appExiting(), stop);
        // A spare process has seen nothing of this conversation, so it gets the full first input.
        // If the send fails without a cancellation, a fresh process is tried.
        if (WrapperSessions::send(spare->agent, wrapper_transcript::firstInput(request.messages), stop)) {
          slot = spare;
        } else {
          pool->drop(spare);
          if (endIfCancelled(stop)) return;
        }
      }
    }
    if (!slot) {
      if (endIfCancelled(stop)) return;
      auto agent = WrapperSessions::start(start, request, stop);
      if (!agent) return end(agent.error(), stop);
      auto made = std::make_shared<WrapperSessions::Slot>();
      made->agent = std::move(*agent);
      made->key = key;
      made->system = sys;
      // Set before add() hands the slot to the pool, so that it does not appear idle there before
      // its first turn.
      made->busy = true;
      made->lastUse = pool->now();
      if (!pool->add(made, fps, epoch)) return end(WrapperError::appExiting(), stop);
      auto sent = WrapperSessions::send(made->agent, wrapper_transcript::firstInput(request.messages), stop);
      if (!sent) {
        pool->drop(made);
        return end(sent.error(), stop);
      }
      slot = made;
    }

    const ProviderSink events = sink;
    // finish() settles the slot before the closing events go out, so a consumer that sends its
    // next request on seeing them finds the bookkeeping up to date.
    auto step = pool->finish(slot, fps, [events](ProviderEvent event) { events.push(std::move(event)); }, stop);
    if (!step) return end(step.error(), stop);
    // Read before the loop moves the blocks out. One tool call among them is enough to report
    // "tool_use".
    const bool toolUse = hasToolUse(step->blocks);
    for (Block& block : step->blocks) sink.push(ProviderEvent::block(std::move(block)));
    sink.push(ProviderEvent::usage(step->usage));
    sink.push(ProviderEvent::finished(toolUse ? "tool_use" : "end_turn"));
    sink.close();
  }
};

}  // namespace

ProviderStream WrapperSessions::stream(const std::string& key, const ModelRequest& request, Start start) {
  auto turn = std::make_shared<Request>();
  turn->pool = shared_from_this();
  turn->key = key;
  turn->request = request;
  turn->start = std::move(start);
  turn->fps = wrapper_transcript::fingerprints(request.messages);
  turn->sys = runDigest(request);
  {
    // Match, busy mark, stopping latch and epoch are taken under one lock, so they describe the
    // same moment of the pool. The latch is looked up only when no slot matched.
    std::lock_guard guard(lock);
    turn->slot = matchLocked(key, turn->fps, turn->sys);
    if (turn->slot) {
      turn->slot->busy = true;
    } else {
      turn->stopping = stoppingLocked(key, turn->fps, turn->sys);
    }
    turn->epoch = epoch_;
  }
  auto [sink, events] = makeChannel<ProviderEvent, ModelError>();
  turn->sink = std::move(sink);
  RunRegistry::shared().start([turn](std::stop_token quit) {
    // The producer stops when its consumer leaves or the app quits.
    std::stop_source stop;
    // Both callbacks refer to the local `stop`. They are declared after it and so are destroyed
    // first, and run() returns before either goes.
    std::stop_callback left(turn->sink.stopToken(), [&stop] { stop.request_stop(); });
    std::stop_callback quitting(quit, [&stop] { stop.request_stop(); });
    turn->run(stop.get_token());
  });
  return std::move(events);
}

std::expected<WrapperStep, WrapperError> WrapperSessions::finish(const SlotPtr& slot, const Fingerprints& fps,
                                                                 const WrapperEvents& emit, std::stop_token stop) {
  auto step = slot->agent->turn(emit, stop);
  if (step) {
    std::vector<std::string> pending;
    for (const Block& block : step->blocks) {
      if (const auto* use = std::get_if<ToolUseBlock>(&block)) pending.push_back(use->id);
    }
    // Records what the process holds after the turn: the request's messages plus its own answer. A
    // request of 3 messages leaves 4 fingerprints, so the next request is served from index 4 on.
    Fingerprints seen = fps;
    seen.push_back(wrapper_transcript::fingerprint(Message{Role::assistant, step->blocks}));
    std::lock_guard guard(lock);
    slot->seen = std::move(seen);
    slot->pending = std::move(pending);
    slot->busy = false;
    slot->lastUse = now();
    return step;
  }
  // A cancelled turn leaves a live process worth keeping, so it is interrupted; after any other
  // failure, or when the process is dead, the slot is dropped.
  if ((stop.stop_requested() || step.error().isCancellation()) && !slot->agent->isDead()) {
    interrupt(slot, fps);
  } else {
    drop(slot);
  }
  return step;
}

// Returns at once and interrupts in the background, so the cancelled request need not wait. The
// slot stays busy meanwhile, and the latch lets a following request of the same conversation wait
// for the outcome.
void WrapperSessions::interrupt(const SlotPtr& slot, const Fingerprints& fps) {
  auto latch = std::make_shared<Latch>();
  {
    std::lock_guard guard(lock);
    slot->seen = fps;  // the cut-off answer is not recorded
    slot->pending.clear();
    slot->stopping = latch;
  }
  RunRegistry::shared().start([self = shared_from_this(), slot, latch](std::stop_token quit) {
    const bool ok = within(
        self->interruptWait_, [agent = slot->agent](std::stop_token stop) { return agent->interrupt(stop); }, quit);
    bool keep = false;
    {
      std::lock_guard guard(self->lock);
      slot->stopping = nullptr;
      // The slot may have left the pool during the interrupt, so it becomes idle again only if it
      // is still listed, the agent lives and the interrupt succeeded in time.
      keep = ok && !slot->agent->isDead() && std::find(self->list_.begin(), self->list_.end(), slot) != self->list_.end();
      if (keep) {
        slot->busy = false;
        slot->lastUse = self->now();
      }
    }
    if (!keep) self->drop(slot);
    // Comes last, because a waiter matches again as soon as it wakes and must find the slot either
    // idle or dropped.
    latch->finish();
  });
}

bool WrapperSessions::within(Duration limit,
                             const std::function<std::expected<void, WrapperError>(std::stop_token)>& operation,
                             std::stop_token stop) {
  auto raced = raceDeadline([&operation](std::stop_token inner) { return operation(inner); },
                            std::chrono::duration_cast<std::chrono::nanoseconds>(limit), std::move(stop));
  // The outer value says the operation beat the deadline and the stop, the inner one that it
  // succeeded; both are needed.
  return raced && raced->has_value();
}

// The write may block, so it runs on its own thread and the caller waits only until `stop`. The
// thread shares the race and the agent and owns the text, so it can go on after the caller has
// left.
std::expected<void, WrapperError> WrapperSessions::send(const std::shared_ptr<WrapperAgent>& agent, std::string text,
                                                        std::stop_token stop) {
  auto race = std::make_shared<Race<bool>>();
  RunRegistry::shared().start([race, agent, text = std::move(text)](std::stop_token) {
    auto sent = agent->sendText(text);
    race->finish(sent ? Race<bool>::Outcome(true) : std::unexpected(sent.error()));
  });
  auto outcome = race->wait({}, {}, std::move(stop));
  if (!outcome) return std::unexpected(outcome.error());
  return {};
}

std::expected<std::shared_ptr<WrapperAgent>, WrapperError> WrapperSessions::start(const Start& start,
                                                                                  const ModelRequest& request,
                                                                                  std::stop_token stop) {
  auto race = std::make_shared<Race<std::shared_ptr<WrapperAgent>>>();
  // A stop source separate from the caller's token, so that both an abandoned wait and the app's
  // quitting can stop the start.
  auto own = std::make_shared<std::stop_source>();
  RunRegistry::shared().start([race, start, request, own](std::stop_token quit) {
    std::stop_callback quitting(quit, [&own] { own->request_stop(); });
    race->finish(start(request, own->get_token()));
  });
  // An agent that arrives after the wait was given up has no owner, so it is killed.
  return race->wait([](std::shared_ptr<WrapperAgent> late) { late->kill(); }, [own] { own->request_stop(); },
                    std::move(stop));
}

}  // namespace quv
