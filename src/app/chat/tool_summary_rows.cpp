/*
 * Draws a tool call or a group of calls as one line of text cut in the middle, chosen in
 * setValue().
 */
#include "app/chat/tool_summary_rows.h"

#include "app/controls/elided_label.h"
#include "app/style/quv_colors.h"

namespace quv::app {

ToolLineRow::ToolLineRow(const ChatRowServices& services, RowFlags& flags, QWidget* parent)
    : ChatRow(services, flags, parent), line_(new ElidedLabel({}, Qt::ElideMiddle, this)) {
  line_->setFont(services.chatFont);
  setTextColour(line_, services.appearance.resolve(QuvColors::secondary));
}

void ToolLineRow::setValue(const ChatRowValue& value) {
  std::string text;
  if (const ToolGroup* group = value.segment.group()) {
    text = group->live ? chat_display::liveLine(*group, services_.clock.now()) : group->summary;
    // An empty live line falls back to the group's summary.
    if (text.empty()) text = group->summary;
  } else if (const ToolCard* card = value.segment.item()->card()) {
    text = card->name;
    if (const std::string summary = card->summary(); !summary.empty()) text += " · " + summary;
  }
  line_->setFullText(QString::fromStdString(text));
  // The tooltip carries the full text, which the label may have to shorten.
  line_->setToolTip(line_->fullText());
}

// The text stays on one line, so the width has no say in the height.
int ToolLineRow::rowHeight(int) const { return line_->sizeHint().height(); }

void ToolLineRow::resizeEvent(QResizeEvent* event) {
  ChatRow::resizeEvent(event);
  line_->setGeometry(rect());
}

}  // namespace quv::app
