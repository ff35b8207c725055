/*
 * Folds stored events, message blocks and the user's own actions into one list of items whose ids
 * rise in list order. New rows go through append(), while tool results and shell ends change a
 * card already in the list. streamingFrom_ and openFrom_ mark from where streaming items and
 * unfinished cards may lie; loading history ends with foldEnd(), which moves both past the last
 * item. Large items can be lent to a spill in a folder: the list then holds a light form, lent_
 * knows the place, and the whole item is read back when wanted.
 */
#include "core/transcript/chat_transcript.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "core/composer/at_files.h"
#include "core/composer/shell_line.h"
#include "core/status/dispatch_text.h"
#include "core/status/goal_text.h"
#include "core/transcript/subagent_text.h"
#include "engine/agent/compaction.h"
#include "engine/base/text.h"

namespace quv {
namespace {

constexpr std::string_view kLSP = "LSP ";
constexpr std::string_view kShellPrefix = "shell-";

// "LSP " and the text after its first `dropped` characters.
std::string lspNotice(std::string_view text, std::size_t dropped) {
  return std::string(kLSP) + std::string(text.substr(text::graphemePrefix(text, dropped).size()));
}

}  // namespace

// The clock is kept by pointer, so it must outlive the transcript.
ChatTranscript::ChatTranscript(Clock& clock) : clock_(&clock) {}

ChatTranscript::ChatTranscript(const std::vector<SessionEvent>& events, Clock& clock) : clock_(&clock) {
  rebuild(events);
}

// Inside the body `events` is a non-const lvalue, so rebuild() moves the texts out; the const
// overload above takes the copying path through the same template.
ChatTranscript::ChatTranscript(std::vector<SessionEvent>&& events, Clock& clock) : clock_(&clock) { rebuild(events); }

template <typename Events>
void ChatTranscript::rebuild(Events& events) {
  for (auto& event : events) foldStored(event);
  foldEnd();
}

// The one-at-a-time form of rebuild(); foldEnd() closes the series there as well.
void ChatTranscript::fold(SessionEvent&& event) { foldStored(event); }

void ChatTranscript::foldEnd() {
  streamingFrom_ = items_.size();
  openFrom_ = items_.size();
}

template <typename Event>
void ChatTranscript::foldStored(Event& event) {
  using Kind = SessionEvent::Kind;
  switch (event.type) {
    case Kind::user:
    case Kind::assistant:
      if (event.blocks && !event.blocks->empty()) {
        if constexpr (std::is_const_v<Event>) {
          // Events that stay the caller's are read through a message of their own: copying their
          // blocks straight into the items changes the allocator's reuse and doubles the page faults of a
          // large rebuild (measured on a 100 MB session).
          Message message{event.type == Kind::user ? Role::user : Role::assistant, event.blocks->toVector()};
          // `message` is a local copy with non-const blocks, so add() can move out of it without
          // touching the caller's event.
          add(message.role, message.blocks, false);
        } else {
          add(event.type == Kind::user ? Role::user : Role::assistant, *event.blocks, false);
        }
      }
      break;
    case Kind::result:
      if (event.result) addRunEnd(*event.result);
      break;
    case Kind::compact:
      append(ChatItem::Compacted{"saved"});
      break;
    case Kind::taskStarted:
    case Kind::taskUpdated:
      addTaskEvent(event);
      break;
    case Kind::goal:
      addGoalEvent(event);
      break;
    // These kinds leave no row. Naming them instead of using a default lets a compiler warn when a
    // new kind is not handled.
    case Kind::header:
    case Kind::systemInit:
    case Kind::permission:
    case Kind::dispatchName:
    case Kind::persona:
      break;
  }
}

void ChatTranscript::append(ChatItem::Kind kind) {
  // Taken before the push, the size is the index the new item will get.
  changedFrom_.lower(items_.size());
  // Ids only rise and items are added at the end, which keeps the list sorted by id; indexOf()
  // depends on that.
  items_.push_back(ChatItem{nextID_++, std::move(kind)});
}

void ChatTranscript::appendStreaming(ChatItem::Kind kind) {
  streamingFrom_ = std::min(streamingFrom_, items_.size());
  append(std::move(kind));
}

std::size_t ChatTranscript::findCard(std::string_view id) const {
  // Searches from the newest item, so if an id occurs twice the later card is the one found.
  for (std::size_t i = items_.size(); i-- > 0;) {
    ++cardLookups_;
    const ToolCard* card = items_[i].card();
    if (card && card->id == id) return i;
  }
  return npos;
}

std::size_t ChatTranscript::indexOf(std::int64_t id) const {
  const auto found = std::ranges::lower_bound(items_, id, {}, &ChatItem::id);
  return found != items_.end() && found->id == id ? static_cast<std::size_t>(found - items_.begin()) : npos;
}

bool ChatTranscript::lent(std::size_t index) const {
  if (lent_.empty() || index >= items_.size()) return false;
  const LentItems::Place* place = lent_.find(items_[index].id);
  // A place with `lent` false belongs to an item that keepWhole() has read back: it is whole in
  // the list, and its spilled copy can still be used.
  return place && place->lent;
}

ChatItem ChatTranscript::whole(std::size_t index) const {
  if (!lent(index)) return items_[index];
  std::optional<ChatItem> item = lent_.item(*lent_.find(items_[index].id));
  // If the spill cannot be read, the light form is returned instead.
  return item ? std::move(*item) : items_[index];
}

// Ends an item's tie to the spill. Once the place is forgotten, an outdated copy cannot replace a
// changed item, and lendTo(), which skips items that have a place, can write it out anew.
void ChatTranscript::unlend(std::size_t index) {
  const std::int64_t id = items_[index].id;
  const LentItems::Place* place = lent_.find(id);
  if (!place) return;
  if (place->lent) {
    if (std::optional<ChatItem> item = lent_.item(*place)) items_[index] = std::move(*item);
  }
  lent_.forget(id);
}

// Makes the items from `from` on whole and lets the spilled ones before it go light. False means
// that some item could not be read back; it stays light, and a repeated call with the same `from`
// tries again.
bool ChatTranscript::keepWhole(std::size_t from, const std::filesystem::path* folder) {
  if (lent_.empty()) return true;
  from = std::min(from, items_.size());
  // The boundary is an id rather than an index. With ids 10, 11 and 12, `from` 2 gives 12, and
  // `from` 3 gives nextID_, which lies above them all, so nothing is read back.
  const std::int64_t fromID = from < items_.size() ? items_[from].id : nextID_;
  if (wholeFrom_ == fromID) return true;
  bool read = true;
  const auto first = lent_.from(fromID);
  for (auto place = first; place != lent_.end(); ++place) {
    if (!place->lent) continue;
    const std::size_t at = indexOf(place->id);
    if (at == npos) continue;
    std::optional<ChatItem> item = lent_.item(*place);
    if (!item) {
      read = false;
      continue;
    }
    items_[at] = std::move(*item);
    place->lent = false;
  }
  // Items that were read back earlier turn light again without a write, since the spill still
  // holds them.
  for (auto place = lent_.begin(); place != first; ++place) {
    if (place->lent) continue;
    const std::size_t at = indexOf(place->id);
    if (at == npos) continue;
    LentItems::lighten(items_[at]);
    place->lent = true;
  }
  // Items made since the transcript was written out, or changed since, and now before `from`.
  if (folder) lendTo(0, from, *folder);
  // Comes last because lendTo() clears wholeFrom_ whenever it lends something.
  if (read) wholeFrom_ = fromID;
  return read;
}

// Returns the index up to which the range is dealt with. With items 1 and 3 of 0 to 5 lendable,
// success gives 5, a failed write of item 3 gives 3 with item 1 lent, and a failed flush gives 1
// with nothing let go.
std::size_t ChatTranscript::lendTo(std::size_t begin, std::size_t end, const std::filesystem::path& folder) {
  end = std::min(end, items_.size());
  std::vector<LentItems::Place> added;
  std::vector<std::size_t> at;
  std::size_t reached = begin;
  for (; reached < end; ++reached) {
    const ChatItem& item = items_[reached];
    if (!LentItems::lendable(item) || lent_.find(item.id)) continue;
    const std::optional<LentItems::Place> place = lent_.lend(item, folder);
    if (!place) break;
    added.push_back(*place);
    at.push_back(reached);
  }
  // Let go only once the spill holds them.
  if (added.empty() || !lent_.flushOwn()) return added.empty() ? reached : at.front();
  for (const std::size_t i : at) LentItems::lighten(items_[i]);
  lent_.merge(std::move(added));
  wholeFrom_.reset();
  return reached;
}

void ChatTranscript::addNotice(std::string text) { append(ChatItem::Notice{std::move(text)}); }

void ChatTranscript::addPrompt(std::string_view text, const std::vector<PreparedImage>& images,
                               const std::vector<std::string>& attachments) {
  if (std::optional<std::string> goal = goal_text::prompt(text)) {
    append(ChatItem::Goal{std::move(*goal), false});
    return;
  }
  append(ChatItem::User{dispatch_text::shown(text)});
  for (const PreparedImage& image : images) append(ChatItem::Image{ChatImage{image.mediaType, image.data, false}});
  for (const std::string& block : attachments) {
    // A block for which at_files::row() gives nothing adds no item.
    if (std::optional<std::string> row = at_files::row(block)) append(ChatItem::Attached{std::move(*row)});
  }
}

void ChatTranscript::addShell(std::string_view command, const std::optional<std::string>& output, bool failed) {
  append(ChatItem::User{"!" + std::string(command)});
  ++shellCount_;
  ToolCard card;
  // The counter makes the ids "shell-1", "shell-2" and so on; finishShell() rebuilds the latest
  // one from it.
  card.id = std::string(kShellPrefix) + std::to_string(shellCount_);
  card.name = "Bash";
  card.input = JSONObject{{"command", JSONValue(command)}};
  card.status = ToolCard::Status::running;
  card.startedAt = clock_->now();
  // This finish() takes no time, so `took` stays unset. Without output the card stays running
  // until finishShell().
  if (output) card.finish(*output, failed);
  if (card.unfinished()) openFrom_ = std::min(openFrom_, items_.size());
  append(ChatItem::Tool{std::move(card)});
}

// Reaches only the card added last, so a command has to be finished before the next is added.
void ChatTranscript::finishShell(std::string output, bool failed) {
  const WallTime now = clock_->now();
  updateCard(std::string(kShellPrefix) + std::to_string(shellCount_),
             [&](ToolCard& card) { card.finish(std::move(output), failed, now); });
}

void ChatTranscript::markWaiting(std::string_view id, bool waiting, WallTime at) {
  updateCard(id, [&](ToolCard& card) {
    card.status = waiting ? ToolCard::Status::waitingForApproval : ToolCard::Status::queued;
    // Waiting clears the start time, and the end of the wait sets it to `at`, so time spent on the
    // approval does not count as running time.
    card.startedAt = waiting ? std::nullopt : std::optional<WallTime>(at);
  });
}

void ChatTranscript::addGoalEvent(const SessionEvent& event) {
  if (std::optional<goal_text::Line> line = goal_text::line(event)) {
    append(ChatItem::Goal{std::move(line->text), line->failed});
  }
}

void ChatTranscript::addTaskEvent(const SessionEvent& event) {
  if (std::optional<subagent_text::Line> line = subagent_text::line(event)) {
    append(ChatItem::Task{std::move(line->text), line->failed});
  }
}

void ChatTranscript::addDiagnostics(const LSPFileDiagnostics& file) { addNotice(lspNotice(file.noticeRow(), 2)); }

// Puts both marks back to the first item, so that a walk from them covers the whole list.
void ChatTranscript::walkFromStart() {
  streamingFrom_ = 0;
  openFrom_ = 0;
}

// Const blocks are copied from, others taken over. The larger blocks name their members by references, which
// stay writable through a const block: a plain std::move of one would empty the caller's event.
template <typename Blocks>
void ChatTranscript::add(Role role, Blocks& blocks, bool live) {
  const auto take = []<typename Member>(Member& member) -> Member {
    if constexpr (std::is_const_v<Blocks>) {
      return member;
    } else {
      return std::move(member);
    }
  };
  // Settled before the loop because an image may stand ahead of the tool result in the same
  // message; one result marks all its images as coming from a tool.
  const bool toolResults = std::ranges::any_of(
      blocks, [](const Block& block) { return std::holds_alternative<ToolResultBlock>(block); });
  for (auto& block : blocks) {
    if (auto* text = std::get_if<TextBlock>(&block)) {
      if (text->text.empty()) continue;
      if (role == Role::assistant) {
        append(ChatItem::Answer{take(text->text), false});
      } else {
        addUserText(text->text);
      }
    } else if (auto* thinking = std::get_if<ThinkingBlock>(&block)) {
      if (!thinking->text.empty()) append(ChatItem::Thinking{take(thinking->text), false});
    } else if (auto* use = std::get_if<ToolUseBlock>(&block)) {
      // A stored call counts as done from the start, and its result can still turn it to failed; a
      // live one begins queued.
      ToolCard card{take(use->id), take(use->name), take(use->input),
                    live ? ToolCard::Status::queued : ToolCard::Status::done};
      if (live) openFrom_ = std::min(openFrom_, items_.size());
      append(ChatItem::Tool{std::move(card)});
    } else if (auto* result = std::get_if<ToolResultBlock>(&block)) {
      // A result makes no item of its own; it finishes the card that carries its tool-use id.
      updateCard(result->toolUseID, [&](ToolCard& card) { card.finish(take(result->content), result->isError); });
    } else if (auto* image = std::get_if<ImageBlock>(&block)) {
      append(ChatItem::Image{ChatImage{take(image->mediaType), take(image->data), toolResults}});
    }
  }
}

// Calls in this file pass non-const blocks, so only this line generates the const form; without it
// a call from another source file would not link.
template void ChatTranscript::add(Role, const std::vector<Block>&, bool);

// Sorts out user messages that stand for something other than typed text. The first test that
// matches decides, and only a text that none of them claims becomes a user row.
void ChatTranscript::addUserText(const std::string& text) {
  if (std::optional<std::string> tasks = subagent_text::delivered(text)) {
    append(ChatItem::Task{std::move(*tasks), false});
    return;
  }
  constexpr std::string_view diagnostics = LSPFileDiagnostics::summaryPrefix;
  if (text.starts_with(diagnostics)) {
    for (std::string_view line : text::splitLines(text, text::LineBreaks::everyLineFeed, text::EmptyPieces::drop)) {
      // As many characters as the prefix has are cut from each line, so every line is expected to
      // start with it.
      addNotice(lspNotice(line, text::graphemeCount(diagnostics)));
    }
    return;
  }
  if (std::optional<std::string> goal = goal_text::prompt(text)) {
    append(ChatItem::Goal{std::move(*goal), false});
    return;
  }
  if (std::optional<std::string> row = at_files::row(text)) {
    append(ChatItem::Attached{std::move(*row)});
    return;
  }
  if (std::optional<shell_line::Report> shell = shell_line::parse(text)) {
    // Replayed commands use the same counter, so a later one gets the next id. `failed` is false
    // here, yet an exit code in the output still fails the card.
    addShell(shell->command, shell->output, false);
    return;
  }
  if (text.starts_with(compaction::summaryPrefix)) {
    append(ChatItem::Compacted{"summary"});
    return;
  }
  append(ChatItem::User{dispatch_text::shown(text)});
}

}  // namespace quv
