// ChatTranscript: the display model of one session's conversation, an ordered list of items with the little
// state needed to grow it. Three roads feed it: live engine events of a running prompt (apply), a session's
// stored log (the constructor from events), and the app's direct calls (prompts, shell turns, approval
// waits, notices, goal and task lines, diagnostics). A plain value without locks; every event's time is
// passed in, and shell cards take their start time from the transcript's clock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/transcript/chat_item.h"
#include "core/transcript/lent_items.h"
#include "engine/base/clock.h"
#include "engine/foundation/message.h"
#include "engine/foundation/prepared_image.h"
#include "engine/lsp/lsp_diagnostic.h"
#include "engine/session/engine_event.h"
#include "engine/session/session_event.h"

namespace quv {

class ChatTranscript {
 public:
  // The empty transcript.
  explicit ChatTranscript(Clock& clock = Clock::system());
  // The transcript rebuilt from a session's stored events, in log order. What was shown only live (approval
  // waits, auto-mode notes, retry notices, notices added by the app) does not come back.
  explicit ChatTranscript(const std::vector<SessionEvent>& events, Clock& clock = Clock::system());
  // The same, taking the texts over from events the caller no longer needs instead of copying them.
  explicit ChatTranscript(std::vector<SessionEvent>&& events, Clock& clock = Clock::system());

  // The items; a lent one (see below) only in its light form.
  const std::vector<ChatItem>& items() const { return items_; }
  // How long the model thought before each finished thinking item, by item id.
  const std::map<std::int64_t, double>& thinkingSeconds() const { return thinkingSeconds_; }

  // Folds one live engine event that happened at `at`.
  void apply(const EngineEvent& event, WallTime at);

  void addNotice(std::string text);
  // The user's prompt as sent: a goal line for a goal-turn prompt (and nothing else), or the user item, one
  // image item per image and one attached row per attachment block.
  void addPrompt(std::string_view text, const std::vector<PreparedImage>& images,
                 const std::vector<std::string>& attachments);
  // A "!" turn: the user item and a running "Bash" card "shell-<n>", finished at once when the output is given.
  void addShell(std::string_view command, const std::optional<std::string>& output, bool failed);
  // Finishes the newest shell card.
  void finishShell(std::string output, bool failed);
  // An approval request for the call was raised (waiting) or answered (it may run from `at`).
  void markWaiting(std::string_view id, bool waiting, WallTime at);
  void addGoalEvent(const SessionEvent& event);
  void addTaskEvent(const SessionEvent& event);
  void addDiagnostics(const LSPFileDiagnostics& file);

  // The lowest item index that may differ from the items when this was last called, and from now on none (the
  // items' count): the chat view takes it whenever it shows the items and looks at them only from there. A
  // transcript that was made, copied or moved counts as changed from its first item. Taking it changes nothing
  // the transcript shows, so it is allowed on the shown (const) transcript; there is one taker.
  std::size_t takeChangedFrom() const { return changedFrom_.take(items_.size()); }

  // How many items the look-ups of a card by its id have looked at so far: what updating a card costs (the
  // benchmarks show it per update). Not part of the transcript's value.
  std::uint64_t cardLookups() const { return cardLookups_; }

  // Makes the next walks over streaming items and unfinished cards start at the first item, as a full walk
  // would; the result is the same either way (tests compare the two).
  void walkFromStart();

  // Lending. A transcript written out to a spill may lend items to it: such an item keeps only its light form in
  // memory (LentItems::lighten) and is read back by offset when it is wanted whole. Every change of an item
  // reads it back first, so edits always see it whole; what the transcript shows does not depend on it.
  bool lent(std::size_t index) const;
  std::size_t lentCount() const { return lent_.lentCount(); }
  // Whether any item is lent or placed in a spill.
  bool lends() const { return !lent_.empty(); }
  // The item at `index` whole: a copy of it, or read back when it is lent (its light form when the spill
  // cannot be read).
  ChatItem whole(std::size_t index) const;
  // Reads back every lent item from `from` on and lends those before it that its spill holds as they are, and,
  // given a folder, those it does not hold too (written to a spill of their own made there); false when an item
  // could not be read back (it stays lent).
  bool keepWhole(std::size_t from, const std::filesystem::path* folder = nullptr);
  // Lends the items from `begin` to `end` worth lending that no spill holds to a spill of their own made in
  // `folder`; the index it got to (`end`, or the first item it could not lend: those stay whole).
  std::size_t lendTo(std::size_t begin, std::size_t end, const std::filesystem::path& folder);

  // A stored log folded one event at a time, as the constructor from events folds it (texts are moved out of
  // the event); `foldEnd` once after the last.
  void fold(SessionEvent&& event);
  void foldEnd();

  // Items (whole), the id and shell counters, thinking times and the open thinking period; not the clock and
  // not where the walks start.
  friend bool operator==(const ChatTranscript& a, const ChatTranscript& b);

 private:
  friend struct ChatTranscriptCodec;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // The lowest index changed since it was last taken. It belongs to the object, not to the value: a copy, and
  // both sides of a move, start again from 0, as new to the taker.
  class ChangedFrom {
   public:
    ChangedFrom() = default;
    ChangedFrom(const ChangedFrom&) {}
    ChangedFrom(ChangedFrom&& other) noexcept { other.at_ = 0; }
    ChangedFrom& operator=(const ChangedFrom&) {
      at_ = 0;
      return *this;
    }
    ChangedFrom& operator=(ChangedFrom&& other) noexcept {
      at_ = 0;
      other.at_ = 0;
      return *this;
    }
    void lower(std::size_t index) { at_ = std::min(at_, index); }
    std::size_t take(std::size_t none) { return std::exchange(at_, none); }

   private:
    std::size_t at_ = 0;
  };

  // Every change of an item in place goes through here: the item at `index`, about to change (read back
  // first when it is lent).
  ChatItem& changing(std::size_t index) {
    changedFrom_.lower(index);
    if (!lent_.empty()) unlend(index);
    return items_[index];
  }
  // The item at `index` whole again, its place in the spill forgotten (it is about to change).
  void unlend(std::size_t index);
  // The index of the item with that id, or npos (ids rise along the items).
  std::size_t indexOf(std::int64_t id) const;

  void append(ChatItem::Kind kind);
  // The item at the end when it is a streaming one of that kind (about to change), or nullptr.
  template <typename Streamed>
  Streamed* streamingTail();
  void appendStreaming(ChatItem::Kind kind);
  // The index of the newest card with that id, or npos.
  std::size_t findCard(std::string_view id) const;
  template <typename Change>
  void updateCard(std::string_view id, Change&& change) {
    const std::size_t at = findCard(id);
    if (at == npos) return;
    ToolCard& card = *changing(at).card();
    change(card);
    if (card.unfinished()) openFrom_ = std::min(openFrom_, at);
  }

  // The items of stored events, in order; their texts are moved out of events that are not const.
  template <typename Events>
  void rebuild(Events& events);
  template <typename Event>
  void foldStored(Event& event);
  // One message's items, the shared step of the live and the stored road. Texts are moved out of blocks
  // that are not const.
  template <typename Blocks>
  void add(Role role, Blocks& blocks, bool live);
  void addUserText(const std::string& text);
  void addRunEnd(const RunResult& result);

  void foldAssistantMessage(const Message& message, WallTime at);
  void foldResult(const RunResult& result);
  void dropStreaming();
  void stopStreaming();
  void clearThinkingPeriod();

  std::vector<ChatItem> items_;
  std::int64_t nextID_ = 0;
  std::int64_t shellCount_ = 0;
  std::map<std::int64_t, double> thinkingSeconds_;
  std::optional<WallTime> thinkingSince_;
  std::optional<double> thinkingTook_;
  // The earliest index that may still hold a streaming item, and the earliest that may hold an unfinished
  // card: the walks of a finished message, a retry and a run's end start there.
  std::size_t streamingFrom_ = 0;
  std::size_t openFrom_ = 0;
  mutable ChangedFrom changedFrom_;
  mutable std::uint64_t cardLookups_ = 0;
  LentItems lent_;
  // The id of the item keepWhole last kept whole from (nothing: not yet, or lent since).
  std::optional<std::int64_t> wholeFrom_;
  Clock* clock_;
};

}  // namespace quv
