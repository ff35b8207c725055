// Folding the live engine events of a running prompt, and the end of a run on both roads.
#include <chrono>
#include <type_traits>
#include <variant>

#include "core/status/goal_text.h"
#include "core/transcript/chat_texts.h"
#include "core/transcript/chat_transcript.h"
#include "core/transcript/run_failure_text.h"
#include "core/transcript/subagent_text.h"
#include "engine/agent/compaction.h"
#include "engine/base/text.h"
#include "engine/foundation/pseudo_tool_call.h"
#include "engine/foundation/resume.h"
#include "engine/stream/stream_idle.h"

namespace quv {
namespace {

// Counted in user-perceived characters, not bytes, as graphemePrefix cuts, so a long failure text
// is not cut inside one.
constexpr std::size_t kCompactFailedChars = 200;

double secondsBetween(WallTime from, WallTime to) { return std::chrono::duration<double>(to - from).count(); }

std::string autoNote(const AutoVerdict& verdict) {
  switch (verdict.kind) {
    case AutoVerdict::Kind::allowed:
      return std::string(chat_texts::autoAllowed) + verdict.reason;
    case AutoVerdict::Kind::blocked:
      return std::string(chat_texts::autoBlocked) + verdict.reason;
    // Leaves the switch for the last return, which words the note for a question.
    case AutoVerdict::Kind::ask:
      break;
  }
  return std::string(chat_texts::autoAsks) + verdict.reason;
}

}  // namespace

template <typename Streamed>
Streamed* ChatTranscript::streamingTail() {
  // Looks through a const pointer first and calls changing() only once the last item is known to
  // be a live one of this kind, so a miss changes nothing. On null the delta branches append a new
  // item instead.
  if (items_.empty()) return nullptr;
  const auto* tail = std::get_if<Streamed>(&items_.back().kind);
  if (!tail || !tail->streaming) return nullptr;
  return std::get_if<Streamed>(&changing(items_.size() - 1).kind);
}

// The event's type picks the branch at compile time. Deltas grow the last item as a preview, an
// AssistantMessage puts the complete message in the preview's place, and a Result closes the run.
void ChatTranscript::apply(const EngineEvent& event, WallTime at) {
  using E = EngineEvent;
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, E::TextDelta>) {
          // Only the first text delta fixes the time: thinking begun at 10 s with text at 14 s
          // gives 4, and more text at 20 s leaves it at 4.
          if (thinkingSince_ && !thinkingTook_) thinkingTook_ = secondsBetween(*thinkingSince_, at);
          if (auto* answer = streamingTail<ChatItem::Answer>()) {
            answer->text += e.text;
          } else {
            // The answer has begun: the streamed thinking before it is over, and its time is known.
            if (thinkingTook_ && streamingTail<ChatItem::Thinking>()) {
              // Has to come before the append below, while back() is still the thinking item.
              thinkingSeconds_[items_.back().id] = *thinkingTook_;
            }
            appendStreaming(ChatItem::Answer{e.text, true});
          }
        } else if constexpr (std::is_same_v<T, E::ThinkingDelta>) {
          if (auto* thinking = streamingTail<ChatItem::Thinking>()) {
            thinking->text += e.text;
          } else {
            // A later thinking item of the same period keeps the first start, so the time runs
            // from the first delta until clearThinkingPeriod().
            if (!thinkingSince_) thinkingSince_ = at;
            appendStreaming(ChatItem::Thinking{e.text, true});
          }
        } else if constexpr (std::is_same_v<T, E::AssistantMessage>) {
          foldAssistantMessage(e.message, at);
        } else if constexpr (std::is_same_v<T, E::ToolStarted>) {
          updateCard(e.id, [&](ToolCard& card) {
            card.status = ToolCard::Status::running;
            card.startedAt = at;
          });
        } else if constexpr (std::is_same_v<T, E::ToolFinished>) {
          updateCard(e.id, [&](ToolCard& card) { card.finish(e.output.content, e.output.isError, at); });
          for (const PreparedImage& image : e.output.images) {
            append(ChatItem::Image{ChatImage{image.mediaType, image.data, true}});
          }
        } else if constexpr (std::is_same_v<T, E::Compacted>) {
          append(ChatItem::Compacted{e.trigger});
        } else if constexpr (std::is_same_v<T, E::CompactFailed>) {
          addNotice(std::string(chat_texts::compactFailed) +
                    std::string(text::graphemePrefix(e.text, kCompactFailedChars)));
        } else if constexpr (std::is_same_v<T, E::AutoJudged>) {
          updateCard(e.id, [&](ToolCard& card) {
            // No verdict yet means the judging has only begun. A verdict adds its note and leaves
            // the status to later events such as ToolStarted.
            if (!e.verdict) {
              card.status = ToolCard::Status::judging;
              return;
            }
            card.autoNote = autoNote(*e.verdict);
            // An allowed call is timed from its verdict, so the judging does not count; a
            // ToolStarted that follows sets the start again.
            if (e.verdict->kind == AutoVerdict::Kind::allowed) card.startedAt = at;
          });
        } else if constexpr (std::is_same_v<T, E::QueuedPrompt>) {
          append(ChatItem::User{e.text});
        } else if constexpr (std::is_same_v<T, E::TaskNotification>) {
          if (std::optional<std::string> line = subagent_text::delivered(e.text)) {
            append(ChatItem::Task{std::move(*line), false});
          }
        } else if constexpr (std::is_same_v<T, E::GoalTurn>) {
          if (std::optional<std::string> line = goal_text::prompt(e.text)) {
            append(ChatItem::Goal{std::move(*line), false});
          }
        } else if constexpr (std::is_same_v<T, E::StreamRetry>) {
          // The partial items go because the retry streams afresh. The thinking period has to go
          // too: its start is only set when empty, so the new attempt would otherwise be timed
          // from the failed one.
          dropStreaming();
          clearThinkingPeriod();
          addNotice(stream_idle::retryNotice(e.reason));
        } else if constexpr (std::is_same_v<T, E::RateLimitWait>) {
          addNotice(run_failure_text::waiting(e.seconds));
        } else if constexpr (std::is_same_v<T, E::Result>) {
          foldResult(e.result());
        }
        // permissionWaited, toolEnded, diagnosticsInjected and callUsage leave the transcript alone.
      },
      event.value);
}

void ChatTranscript::foldAssistantMessage(const Message& message, WallTime at) {
  // The complete message repeats what was streamed, so the preview goes first, or the text would
  // stand twice.
  dropStreaming();
  // Taken before add(), so the items with this id or a higher one are those of this message.
  const std::int64_t first = nextID_;
  add(message.role, message.blocks, true);
  if (thinkingSince_) {
    // A message with thinking but no streamed text has no fixed time yet, and its thinking is
    // taken to last until the message arrived.
    const double took = thinkingTook_ ? *thinkingTook_ : secondsBetween(*thinkingSince_, at);
    // Walks back from the end and stops at the first older item. The times stored for the
    // preview's ids were erased with it, so they are stored again under the new ids; several
    // thinking items of one message get the same time.
    for (auto item = items_.crbegin(); item != items_.crend() && item->id >= first; ++item) {
      if (item->isThinking()) thinkingSeconds_[item->id] = took;
    }
  }
  clearThinkingPeriod();
}

void ChatTranscript::foldResult(const RunResult& result) {
  // Unlike dropStreaming() this keeps the partial text, since no complete message will replace it
  // once the run is over.
  stopStreaming();
  for (std::size_t i = openFrom_; i < items_.size(); ++i) {
    const ToolCard* open = items_[i].card();
    // Tested through a const pointer, so changing() is called only for cards that are really
    // closed here.
    if (!open || !open->unfinished()) continue;
    ToolCard* card = changing(i).card();
    card->status = ToolCard::Status::failed;
    // Output the card already has is kept; only a card without any gets the interrupted text.
    if (!card->output) card->output = std::string(resume::interruptedResult);
  }
  addRunEnd(result);
  // Set last, so that the next run's scan starts after this run's cards, notices and result item.
  openFrom_ = items_.size();
}

void ChatTranscript::addRunEnd(const RunResult& result) {
  // Notices about the stop reason are appended before the result item, which closes the run in
  // every case.
  if (result.stopReason == compaction::stopMaxTokens) addNotice(std::string(compaction::truncatedNotice));
  if (result.stopReason == pseudo_tool_call::stopReason) addNotice(chat_texts::pseudoToolCallNotice());
  append(ChatItem::Result{RunSummary{result.subtype, result.numTurns, result.usage, result.errorMessage, result.errorKind}});
}

void ChatTranscript::dropStreaming() {
  // Streaming items only ever come after the last run's end, and so never before the first unfinished card:
  // the items that move down stay at or after it.
  std::size_t kept = streamingFrom_;
  // Compacts in place, with `kept` as the next index to write. With a streaming item at 5 and a
  // user item at 6, the first is skipped, the second moves to 5, and the erase below starts at 6.
  for (std::size_t i = streamingFrom_; i < items_.size(); ++i) {
    if (items_[i].streaming()) {
      changedFrom_.lower(i);
      thinkingSeconds_.erase(items_[i].id);
      continue;
    }
    // An item already in its place is not moved onto itself, which could empty its strings.
    if (kept != i) items_[kept] = std::move(items_[i]);
    ++kept;
  }
  // When streamingFrom_ lies past the end the loop does not run and `kept` is too large, so it is
  // clamped to keep the iterator in range.
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(std::min(kept, items_.size())), items_.end());
  openFrom_ = std::min(openFrom_, items_.size());
  streamingFrom_ = items_.size();
}

void ChatTranscript::stopStreaming() {
  // Clearing the flag is enough to end an item: streamingTail() no longer finds it, so a later
  // delta would begin a new one.
  for (std::size_t i = streamingFrom_; i < items_.size(); ++i) {
    if (!items_[i].streaming()) continue;
    ChatItem& item = changing(i);
    if (auto* answer = std::get_if<ChatItem::Answer>(&item.kind)) answer->streaming = false;
    if (auto* thinking = std::get_if<ChatItem::Thinking>(&item.kind)) thinking->streaming = false;
  }
  streamingFrom_ = items_.size();
}

void ChatTranscript::clearThinkingPeriod() {
  thinkingSince_.reset();
  thinkingTook_.reset();
}

bool operator==(const ChatTranscript& a, const ChatTranscript& b) {
  // A lent item has only its light form in items_, so where either side has lent it, both are
  // compared through whole(). Positions such as openFrom_ and streamingFrom_ take no part in
  // equality.
  const auto sameItems = [&] {
    if (a.lent_.empty() && b.lent_.empty()) return a.items_ == b.items_;
    if (a.items_.size() != b.items_.size()) return false;
    for (std::size_t i = 0; i < a.items_.size(); ++i) {
      const bool either = a.lent(i) || b.lent(i);
      if (either ? !(a.whole(i) == b.whole(i)) : !(a.items_[i] == b.items_[i])) return false;
    }
    return true;
  };
  return sameItems() && a.nextID_ == b.nextID_ && a.shellCount_ == b.shellCount_ &&
         a.thinkingSeconds_ == b.thinkingSeconds_ && a.thinkingSince_ == b.thinkingSince_ &&
         a.thinkingTook_ == b.thinkingTook_;
}

}  // namespace quv
