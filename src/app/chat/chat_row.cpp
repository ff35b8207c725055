/*
 * Builds the row widget that fits a ChatRowValue and moves existing widgets from one segment to
 * another. The factories choose the class from the segment and then hand over the value, one of
 * them after the widget is placed and shown. A parked row comes back through showParkedChatRow,
 * which swaps the flags before setValue so that the value is drawn with its own segment's folds.
 */
#include "app/chat/chat_row.h"

#include "app/chat/chat_image_view.h"
#include "app/chat/chat_item_rows.h"
#include "app/chat/thinking_result_rows.h"
#include "app/chat/tool_card_view.h"
#include "app/chat/tool_group_view.h"

namespace quv::app {
namespace {

// Inherits the call operator of each lambda, so that std::visit picks one by the alternative's
// type. A lambda naming the exact type wins over the generic one.
template <class... F>
struct Overloads : F... {
  using F::operator()...;
};

// The row widget of a value's kind, without its value yet.
ChatRow* newChatRow(const ChatRowValue& value, const ChatRowServices& services, RowFlags& flags, QWidget* parent) {
  // A kind without a lambda of its own falls to the generic one, so a newly added kind compiles
  // and shows as a LabelRow. A segment without an item is a group.
  if (const ChatItem* item = value.segment.item()) {
    return std::visit(Overloads{
                          [&](const ChatItem::User&) -> ChatRow* { return new UserRow(services, flags, parent); },
                          [&](const ChatItem::Answer&) -> ChatRow* { return new AnswerRow(services, flags, parent); },
                          [&](const ChatItem::Thinking&) -> ChatRow* {
                            return new ThinkingView(services, flags, parent);
                          },
                          [&](const ChatItem::Tool&) -> ChatRow* { return new ToolCardRow(services, flags, parent); },
                          [&](const ChatItem::Result&) -> ChatRow* { return new ResultLine(services, flags, parent); },
                          [&](const ChatItem::Image&) -> ChatRow* {
                            return new ChatImageView(services, flags, parent);
                          },
                          [&](const auto&) -> ChatRow* { return new LabelRow(services, flags, parent); },
                      },
                      item->kind);
  }
  return new ToolGroupView(services, flags, parent);
}

}  // namespace

int ChatRow::rowHeight(int width) const {
  return hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
}

void ChatRow::park() {
  hide();
  // Cleared before segmentChanged runs, so an override that reads flags() there finds everything
  // folded.
  parked_ = RowFlags{};
  flags_ = &parked_;
  segmentChanged();
}

void ChatRow::reuse(RowFlags& flags) {
  flags_ = &flags;
  segmentChanged();
}

std::size_t chatRowKind(const ChatRowValue& value) {
  const ChatItem* item = value.segment.item();
  // Items are shifted by one to keep 0 for groups: the kind at index 0 gives 1.
  return item == nullptr ? 0 : item->kind.index() + 1;
}

ChatRow* makeChatRow(const ChatRowValue& value, const ChatRowServices& services, RowFlags& flags,
                     QWidget* parent) {
  ChatRow* row = newChatRow(value, services, flags, parent);
  row->setValue(value);
  return row;
}

ChatRow* makeShownChatRow(const ChatRowValue& value, const ChatRowServices& services, RowFlags& flags,
                          QWidget* parent, const QRect& geometry) {
  ChatRow* row = newChatRow(value, services, flags, parent);
  row->setGeometry(geometry);
  row->show();
  row->setValue(value);
  return row;
}

void showParkedChatRow(ChatRow* row, const ChatRowValue& value, RowFlags& flags, const QRect& geometry) {
  row->reuse(flags);
  row->setGeometry(geometry);
  row->show();
  row->setValue(value);
}

QColor withOpacity(QColor colour, double opacity) {
  // Scales the alpha the colour already has: 0.5 at opacity 0.5 becomes 0.25.
  colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
  return colour;
}

}  // namespace quv::app
