/*
 * Implements the transcript rows for the user's text, for answers and for small labels such as
 * notices and tasks. In each, setValue reads the item, rowHeight works out the height for a given
 * width, and the resize code lays out the children. The height and the layout must subtract the
 * same insets, or text would be cut off or leave a gap. Rows are reused for other values, so
 * setValue has to replace whatever the previous one left behind.
 */
#include "app/chat/chat_item_rows.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <algorithm>

#include "app/chat/chat_view_texts.h"
#include "app/chat/doc_text.h"
#include "app/chat/selectable_label.h"
#include "app/style/quv_bubble_shape.h"
#include "app/style/quv_colors.h"
#include "app/style/quv_mark.h"

namespace quv::app {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The bubble behind the user's text.
class Bubble final : public QWidget {
 public:
  Bubble(const Appearance& appearance, QWidget* parent) : QWidget(parent), appearance_(appearance) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline follows the layout direction and the colour is resolved at each paint, so the
    // bubble itself stores neither.
    painter.fillPath(QuvBubbleShape{.tailLeading = true}.path(QRectF(rect()), layoutDirection()),
                     appearance_.resolve(QuvColors::userBubble));
  }

 private:
  const Appearance& appearance_;
};

int labelHeight(const QLabel* label, int width) {
  // Only a wrapping label's height depends on the width. A narrow row can make the width zero or
  // negative, so it is raised to 1 before measuring.
  return label->wordWrap() ? label->heightForWidth(std::max(1, width)) : label->sizeHint().height();
}

}  // namespace

// UserRow

UserRow::UserRow(const ChatRowServices& services, RowFlags& flags, QWidget* parent)
    : ChatRow(services, flags, parent),
      icon_(new QLabel(this)),
      bubble_(new Bubble(services.appearance, this)),
      text_(new DocText(bubble_)) {
  icon_->setPixmap(services.answer.icons.pixmap("person.crop.circle.fill", QSize(kIconSize, kIconSize),
                                                services.appearance.resolve(QuvColors::secondary),
                                                devicePixelRatioF()));
  icon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  text_->setFont(services.chatFont);
  setTextColour(text_, services.appearance.resolve(QuvColors::userText));
  bubble_->setObjectName(QStringLiteral("userBubble"));
}

void UserRow::setValue(const ChatRowValue& value) {
  // The item must be a user's text: std::get throws std::bad_variant_access for any other kind.
  // The answer row has the same precondition.
  const auto& user = std::get<ChatItem::User>(value.segment.item()->kind);
  text_->setPlainText(QString::fromStdString(user.text));
  // A new text need not change the row's size, and without that there is no resize event to place
  // the children.
  place();
}

int UserRow::rowHeight(int width) const {
  // Takes off the icon column, the gap, the bubble's tail and the padding on both sides, just as
  // place() does. A change to one has to be made in the other.
  const int inner = width - kIconWidth - kGap - QuvBubbleShape::tailWidth - 2 * kPadX;
  // One short line may be lower than the icon, so the icon's square sets the least height.
  return std::max(text_->heightForWidth(std::max(1, inner)) + 2 * kPadY, kIconWidth);
}

void UserRow::resizeEvent(QResizeEvent* event) {
  ChatRow::resizeEvent(event);
  place();
}

void UserRow::place() {
  icon_->setGeometry(0, 0, kIconWidth, kIconWidth);
  const int left = kIconWidth + kGap;
  bubble_->setGeometry(left, 0, std::max(0, width() - left), height());
  // Measured from the bubble's own left edge, since the text is its child; the tail takes up the
  // first part of it.
  const int textLeft = QuvBubbleShape::tailWidth + kPadX;
  text_->setGeometry(textLeft, kPadY, std::max(1, bubble_->width() - textLeft - kPadX),
                     std::max(1, height() - 2 * kPadY));
}

// AnswerRow

AnswerRow::AnswerRow(const ChatRowServices& services, RowFlags& flags, QWidget* parent)
    : ChatRow(services, flags, parent), mark_(new QuvMark(kMarkSize, this)), answer_(new AnswerView(services.answer, this)) {
  // The answer view gets its colours through the palette, starting from a copy of its own so that
  // the roles not set here stay as they were.
  QPalette palette = answer_->palette();
  const Appearance& look = services.appearance;
  palette.setColor(QPalette::Text, look.resolve(QuvColors::ink));
  palette.setColor(QPalette::WindowText, look.resolve(QuvColors::ink));
  palette.setColor(QPalette::ButtonText, look.resolve(QuvColors::ink));
  palette.setColor(QPalette::Link, look.resolve(QuvColors::accent));
  answer_->setPalette(palette);
  answer_->setFonts(services.answerFonts);
}

// While a segment's answer streams, the transcript only adds to its end, so the row hands the view what was
// added rather than the whole text to compare again. The last bytes before the old end are checked as well:
// a text that changed there is given whole.
void AnswerRow::setValue(const ChatRowValue& value) {
  const auto& answer = std::get<ChatItem::Answer>(value.segment.item()->kind);
  const std::string_view text = answer.text;
  // The length is compared first, so a shorter text never reaches substr. The tail was cut from
  // the text of streamedLength_ bytes and cannot be longer than that, so the subtraction does not
  // wrap. With a tail of 4, "Hello wor" leaves length 9 and tail " wor"; "Hello world" has the
  // same 4 bytes at offset 5, so only "ld" is appended.
  const bool grows = answer.streaming && streamed_ && text.size() >= streamedLength_ &&
                     text.substr(streamedLength_ - streamedTail_.size(), streamedTail_.size()) == streamedTail_;
  if (grows) {
    answer_->appendAnswer(text.substr(streamedLength_));
  } else {
    // Also taken by the last value of a stream: streaming is false by then, so the view gets the
    // whole text again together with the finished state.
    answer_->setAnswer(text, answer.streaming);
  }
  streamed_ = answer.streaming;
  streamedLength_ = text.size();
  // Copied, because the view points into the item's text, which may be gone by the next call. A
  // text shorter than kStreamedTail is kept whole.
  streamedTail_.assign(text.substr(text.size() - std::min(text.size(), kStreamedTail)));
}

// Another answer's copy marks are no part of this one. A parked row keeps its text until it shows another, which
// takes the old text's place as it is drawn.
void AnswerRow::segmentChanged() {
  // Makes the next setValue hand over the whole text, even if the new answer happens to match the
  // old one at the compared bytes.
  streamed_ = false;
  if (!parked()) answer_->clearAnswer(true);
}

int AnswerRow::rowHeight(int width) const {
  const int inner = std::max(1, width - kMarkSize - kGap);
  // The top padding belongs to the answer's share only; a short answer still leaves room for the
  // whole mark.
  return std::max(answer_->heightForWidth(inner) + kTopPad, kMarkSize);
}

void AnswerRow::resizeEvent(QResizeEvent* event) {
  ChatRow::resizeEvent(event);
  mark_->setGeometry(0, 0, kMarkSize, kMarkSize);
  const int left = kMarkSize + kGap;
  answer_->setGeometry(left, kTopPad, std::max(1, width() - left), std::max(1, height() - kTopPad));
}

// LabelRow

LabelRow::LabelRow(const ChatRowServices& services, RowFlags& flags, QWidget* parent)
    : ChatRow(services, flags, parent), icon_(new QLabel(this)), text_(new SelectableLabel(this)) {
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setFont(services.fonts.font(TextStyle::caption));
}

void LabelRow::setValue(const ChatRowValue& value) {
  const ChatItem& item = *value.segment.item();
  const Appearance& look = services_.appearance;
  // The defaults are set first, because the row may have shown another item. Each branch below
  // changes only what differs for its kind.
  QColor colour = look.resolve(QuvColors::secondary);
  QString text;
  bool selectable = true;
  centred_ = false;
  indent_ = 0;
  symbol_.clear();
  if (const auto* compacted = std::get_if<ChatItem::Compacted>(&item.kind)) {
    // Both kinds of compaction are centred and cannot be selected; only the one triggered by an
    // overflow gets a symbol and its own wording.
    const bool overflow = compacted->trigger == chat_texts::overflowTrigger;
    if (overflow) symbol_ = QStringLiteral("rectangle.compress.vertical");
    text = q(overflow ? chat_texts::compactedOverflow : chat_texts::compacted);
    selectable = false;
    centred_ = true;
  } else if (const auto* notice = std::get_if<ChatItem::Notice>(&item.kind)) {
    symbol_ = QStringLiteral("exclamationmark.triangle");
    text = QString::fromStdString(notice->text);
    colour = look.resolve(QuvColors::warning);
    selectable = false;
  } else if (const auto* task = std::get_if<ChatItem::Task>(&item.kind)) {
    symbol_ = QStringLiteral("person.2");
    text = QString::fromStdString(task->text);
    if (task->failed) colour = look.resolve(QuvColors::warning);
  } else if (const auto* goal = std::get_if<ChatItem::Goal>(&item.kind)) {
    symbol_ = QStringLiteral("target");
    text = QString::fromStdString(goal->text);
    if (goal->failed) colour = look.resolve(QuvColors::warning);
  } else if (const auto* attached = std::get_if<ChatItem::Attached>(&item.kind)) {
    text = QString::fromStdString(attached->text);
    text_->setFont(services_.fonts.fixed(TextStyle::caption));
    indent_ = kAttachedIndent;
  }
  text_->setText(text);
  text_->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                            : Qt::NoTextInteraction);
  text_->setAlignment(centred_ ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
  // A row shown again for another item of its kind mostly keeps its colour and symbol.
  if (colour != colour_) setTextColour(text_, colour);
  icon_->setVisible(!symbol_.isEmpty());
  // The symbol is as high as a line of text. It is measured here, after a branch may have changed
  // the font.
  const int side = text_->fontMetrics().height();
  // drawnSymbol_ tells what the pixmap shows, as symbol_ already holds the new name. The pixmap is
  // drawn again only if the symbol, the colour or the size differs.
  if (!symbol_.isEmpty() && (symbol_ != drawnSymbol_ || colour != colour_ || icon_->width() != side)) {
    icon_->setPixmap(services_.answer.icons.pixmap(symbol_.toStdString(), QSize(side, side), colour,
                                                   devicePixelRatioF()));
    icon_->setFixedSize(side, side);
    drawnSymbol_ = symbol_;
  }
  // Stored after both comparisons above, which need the colour of the previous value.
  colour_ = colour;
  place();
}

int LabelRow::rowHeight(int width) const {
  // Reads the symbol and the icon's width that setValue left, so the value must be set before the
  // height is asked for.
  const int iconRoom = symbol_.isEmpty() ? 0 : icon_->width() + kGap;
  return labelHeight(text_, width - indent_ - iconRoom);
}

void LabelRow::resizeEvent(QResizeEvent* event) {
  ChatRow::resizeEvent(event);
  place();
}

void LabelRow::place() {
  const int iconRoom = symbol_.isEmpty() ? 0 : icon_->width() + kGap;
  int room = std::max(1, width() - indent_ - iconRoom);
  int left = indent_;
  if (centred_) {
    // The symbol and the text centred together: the text as wide as it needs, at most the room.
    const int wanted = std::min(room, text_->fontMetrics().horizontalAdvance(text_->text()) + 1);
    // In a row 400 wide with 20 for the symbol, a text of 99 px wants 100: the symbol stands at
    // (400 - 20 - 100) / 2 = 140 and the text at 160. A longer text takes all 380, starts at the
    // left edge and wraps.
    left = std::max(0, (width() - iconRoom - wanted) / 2);
    room = wanted;
  }
  if (!symbol_.isEmpty()) icon_->move(left, 0);
  text_->setGeometry(left + iconRoom, 0, room, std::max(1, height()));
}

}  // namespace quv::app
