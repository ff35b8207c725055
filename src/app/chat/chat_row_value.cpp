/*
 * Gathers what a row is drawn from and decides whether two such values differ. The make function
 * picks the segment's own times out of the transcript's map, so a time that changes for another
 * segment leaves this value equal. Equality and sameDrawing share one comparison of segment and
 * times and differ in how they treat the context.
 */
#include "app/chat/chat_row_value.h"

#include <QtCore/QHashFunctions>

#include <map>

namespace quv::app {
namespace {

bool sameItem(const ChatItem& a, const ChatItem& b) { return a.id == b.id && a.kind == b.kind; }

// A block of calls compares by its items, summary and liveness; the user's unfolding is not part of it.
bool sameGroup(const ToolGroup& a, const ToolGroup& b) {
  if (a.items.size() != b.items.size() || a.live != b.live || a.summary != b.summary) return false;
  // Counts down without letting the unsigned index wrap: three items are visited as 2, 1, 0, and
  // an empty block skips the loop.
  for (std::size_t i = a.items.size(); i-- > 0;) {  // the newest calls change first
    if (!sameItem(a.items[i], b.items[i])) return false;
  }
  return true;
}

}  // namespace

bool sameSeconds(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;  // NaN == NaN is false
}

ChatRowValue ChatRowValue::make(ChatSegment segment, const std::map<std::int64_t, double>& seconds,
                                const ChatRowContext& row) {
  // The segment is moved here, so the lookups below must go through value.segment and not the
  // parameter.
  ChatRowValue value{.segment = std::move(segment), .row = row};
  if (const ChatItem* item = value.segment.item()) {
    if (const auto found = seconds.find(item->id); found != seconds.end()) value.thinkingSeconds = found->second;
    if (const auto* image = std::get_if<ChatItem::Image>(&item->kind)) value.imageHash = imageKey(image->image.data);
  } else if (const ToolGroup* group = value.segment.group()) {
    // Times are appended in item order and items without one are left out, which lets two lists be
    // compared position by position.
    for (const ChatItem& each : group->items) {
      if (const auto found = seconds.find(each.id); found != seconds.end()) {
        value.groupSeconds.emplace_back(each.id, found->second);
      }
    }
  }
  return value;
}

bool ChatRowValue::readsContext() const {
  const ChatItem* item = segment.item();
  return item == nullptr || item->isThinking() || item->card() != nullptr;
}

namespace {

bool sameInput(const ChatRowValue& a, const ChatRowValue& b) {
  // The alternatives must match before the contents are compared: the code below looks at which
  // one a holds and dereferences the same one of b.
  if (a.segment.id() != b.segment.id() || a.segment.value.index() != b.segment.value.index()) return false;
  if (const ChatItem* item = a.segment.item()) {
    if (!sameItem(*item, *b.segment.item())) return false;
  } else if (!sameGroup(*a.segment.group(), *b.segment.group())) {
    return false;
  }
  if (!sameSeconds(a.thinkingSeconds, b.thinkingSeconds)) return false;
  // Equal sizes keep the index into b's list within bounds.
  if (a.groupSeconds.size() != b.groupSeconds.size()) return false;
  for (std::size_t i = 0; i < a.groupSeconds.size(); ++i) {
    if (a.groupSeconds[i].first != b.groupSeconds[i].first ||
        !sameSeconds(a.groupSeconds[i].second, b.groupSeconds[i].second)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool operator==(const ChatRowValue& a, const ChatRowValue& b) { return sameInput(a, b) && a.row == b.row; }

bool sameDrawing(const ChatRowValue& a, const ChatRowValue& b) {
  // Asking a alone is enough, since sameInput has already found the same kind of segment in b.
  return sameInput(a, b) && (a.row == b.row || !a.readsContext());
}

std::uint64_t imageKey(std::string_view base64) {
  return qHashBits(base64.data(), base64.size(), 0x9e3779b97f4a7c15ULL);
}

}  // namespace quv::app
