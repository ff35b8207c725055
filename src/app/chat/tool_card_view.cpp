/*
 * Shows a tool call as a framed card with a header, an optional note, an edit's diff and the
 * output in full, as a preview or as a line count. setCard stores the card and leaves if nothing
 * changed; otherwise present() fills the child widgets and decides which are hidden. place() then
 * stacks those not hidden, and the same pass without moving anything answers heightForWidth, so
 * visibility must be settled before either is used. The fold state is a bool outside the card,
 * held by pointer: ToolCardRow lends its flags().open and points the card at it again when the
 * segment changes.
 */
#include "app/chat/tool_card_view.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmapCache>
#include <QtGui/QTextBlock>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <algorithm>

#include "app/chat/edit_diff_view.h"
#include "app/chat/tool_view_texts.h"
#include "app/controls/elided_label.h"
#include "app/style/quv_colors.h"
#include "core/transcript/edit_diff.h"
#include "engine/base/text.h"
#include "engine/goals/subagent_turn_limit.h"

namespace quv::app {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int kIconSide = 14;
constexpr int kSpinnerSide = 14;

int lineHeight(const QWidget* label) { return label->fontMetrics().lineSpacing(); }

}  // namespace

// Tells an agent run stopped by its turn limit from one that finished, though both have the status
// done. The output is tested before it is read.
bool ToolCardView::cutOff(const ToolCard& card) {
  return card.status == ToolCard::Status::done && card.name == "Agent" && card.output &&
         goals::subagent_turn_limit::isCutOff(*card.output);
}

ToolCardView::StatusLook ToolCardView::statusLook(const ToolCard& card, const Appearance& appearance) {
  using S = ToolCard::Status;
  switch (card.status) {
    case S::queued: return {"clock", appearance.resolve(QuvColors::secondary), {}};
    case S::waitingForApproval: return {"hand.raised.fill", appearance.resolve(QuvColors::warning), {}};
    case S::judging: return {"shield.lefthalf.filled", appearance.resolve(QuvColors::accent), q(tool_texts::judgingTip)};
    // No symbol: present() shows the spinner for this status and does not ask for a pixmap.
    case S::running: return {{}, {}, {}};
    case S::done:
      // Asked before the success look, which would otherwise cover a run that was cut off.
      if (cutOff(card)) {
        return {"circle.lefthalf.filled", appearance.resolve(QuvColors::warning), q(tool_texts::cutOffTip)};
      }
      return {"checkmark.circle.fill", appearance.resolve(QuvColors::success), {}};
    case S::failed: return {"xmark.octagon.fill", appearance.resolve(QuvColors::danger), {}};
  }
  return {};
}

// Shortens each line by itself, so one very long line cannot widen the preview without limit.
// Empty lines are kept, so the text keeps its shape.
QString ToolCardView::previewText(const std::string& lines) {
  QStringList out;
  for (std::string_view line : text::splitLines(lines, text::LineBreaks::everyLineFeed, text::EmptyPieces::keep)) {
    out.append(QString::fromStdString(std::string(text::graphemePrefix(line, kPreviewChars))));
  }
  return out.join(QLatin1Char('\n'));
}

ToolCardView::ToolCardView(const ChatRowServices& services, bool& toggled, QWidget* parent)
    : QWidget(parent),
      services_(services),
      toggled_(&toggled),
      icon_(new QLabel(this)),
      spinner_(new QProgressBar(this)),
      name_(new QLabel(this)),
      exit_(new QLabel(this)),
      duration_(new QLabel(this)),
      label_(new ElidedLabel({}, Qt::ElideMiddle, this)),
      chevron_(new QToolButton(this)),
      note_(new QLabel(this)),
      diff_(new EditDiffView(services.appearance, services.fonts, this)),
      opacity_(new QGraphicsOpacityEffect(diff_)),
      preview_(new QLabel(this)),
      more_(new QLabel(this)),
      count_(new QLabel(this)) {
  const Fonts& fonts = services.fonts;
  const QColor secondary = services.appearance.resolve(QuvColors::secondary);
  // An empty range turns the progress bar into a busy indicator with no end value.
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  // The height is 14 / 3 = 4 in whole pixels; place() reads it back to centre the bar in the
  // header.
  spinner_->setFixedSize(kSpinnerSide, kSpinnerSide / 3);
  name_->setFont(fonts.font(TextStyle::callout, QFont::DemiBold));
  exit_->setFont(fonts.fixed(TextStyle::caption));
  setTextColour(exit_, services.appearance.resolve(QuvColors::danger));
  duration_->setFont(fonts.fixed(TextStyle::caption));
  setTextColour(duration_, secondary);
  label_->setFont(fonts.fixed(TextStyle::callout));
  setTextColour(label_, secondary);
  chevron_->setAutoRaise(true);
  chevron_->setFocusPolicy(Qt::TabFocus);
  note_->setFont(fonts.font(TextStyle::caption));
  note_->setWordWrap(true);
  note_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  diff_->setGraphicsEffect(opacity_);
  preview_->setFont(fonts.fixed(TextStyle::caption));
  preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  more_->setFont(fonts.font(TextStyle::caption));
  count_->setFont(fonts.font(TextStyle::caption));
  // Names, notes and output lines may contain markup characters, which plain text shows as they
  // are.
  for (QLabel* label : {name_, exit_, duration_, note_, preview_, more_, count_}) label->setTextFormat(Qt::PlainText);
  for (QLabel* label : {preview_, more_, count_}) setTextColour(label, secondary);
  connect(chevron_, &QToolButton::clicked, this, &ToolCardView::toggle);
}

// Skips the whole rebuild when the same card comes again. built_ is false until the first call and
// after setToggle, which forces a drawing.
void ToolCardView::setCard(const ToolCard& card, bool expanded, const std::optional<std::string>& cwd) {
  // Timing is no part of a card's equality, but the duration shows it.
  if (built_ && card == card_ && card.took == card_.took && expanded == expanded_ && cwd == cwd_) return;
  card_ = card;
  expanded_ = expanded;
  cwd_ = cwd;
  built_ = true;
  present();
}

// Only the address is kept, so the bool must outlive the card or be replaced here first.
void ToolCardView::setToggle(bool& toggled) {
  toggled_ = &toggled;
  built_ = false;  // the next card is drawn whatever it is
}

// Flips the owner's bool, then presents the stored card again. The signal comes last, when the new
// height can already be asked for.
void ToolCardView::toggle() {
  *toggled_ = !*toggled_;
  present();
  emit heightChanged();
}

// Brings every child in line with card_, expanded_, cwd_ and the toggle. Widgets are reused from
// card to card, so visibility is set both ways and not just switched on.
void ToolCardView::present() {
  const Appearance& look = services_.appearance;
  const StatusLook status = statusLook(card_, look);
  const bool running = card_.status == ToolCard::Status::running;
  spinner_->setVisible(running);
  icon_->setVisible(!running);
  if (!running) {
    icon_->setPixmap(services_.answer.icons.pixmap(status.symbol, QSize(kIconSide, kIconSide), status.colour,
                                                   devicePixelRatioF()));
  }
  icon_->setToolTip(status.tip);
  // A pixmap does not tell which symbol it was drawn from, so the name and the tint are kept
  // beside it as properties.
  icon_->setProperty("symbol", QString::fromStdString(status.symbol));
  icon_->setProperty("tint", status.colour);

  name_->setText(QString::fromStdString(card_.name));
  const std::optional<std::int64_t> code = card_.exitCode();
  // Whether there is a code decides, not its value: a code of 0 would be shown too.
  exit_->setVisible(code.has_value());
  exit_->setText(code ? q(tool_texts::exitCode) + QString::number(*code) : QString());
  const bool final = card_.status == ToolCard::Status::done || card_.status == ToolCard::Status::failed;
  // A time shows only on a card that has ended, and only from tookShown upwards, so quick calls
  // stay without one.
  const bool timed = final && card_.took && *card_.took >= chat_display::tookShown;
  duration_->setVisible(timed);
  duration_->setText(timed ? QString::fromStdString(chat_display::callDuration(*card_.took)) : QString());
  const std::optional<std::string> edit = EditDiff::label(card_, cwd_);
  label_->setFullText(QString::fromStdString(edit ? *edit : card_.summary()));
  // The label is elided in the middle when room is short; the tooltip still has the whole text.
  label_->setToolTip(label_->fullText());

  const bool hasOutput = card_.output.has_value();
  // Folding concerns the output alone, so a card without one has no chevron.
  chevron_->setVisible(hasOutput);
  const bool shownFull = full();
  chevron_->setIcon(services_.answer.icons.icon(shownFull ? "chevron.up" : "chevron.down",
                                                look.resolve(QuvColors::secondary)));
  chevron_->setProperty("symbol", shownFull ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));

  note_->setVisible(card_.autoNote.has_value());
  if (card_.autoNote) {
    note_->setText(QString::fromStdString(*card_.autoNote));
    // The note's opening words decide its colour: one that starts with autoBlocked is drawn in the
    // danger colour.
    setTextColour(note_, look.resolve(card_.autoNote->starts_with(tool_texts::autoBlocked) ? QuvColors::danger
                                                                                           : QuvColors::secondary));
  }

  const std::optional<EditDiff> diff = EditDiff::make(card_);
  diff_->setVisible(diff.has_value());
  if (diff) diff_->setDiff(*diff);
  // A diff is dimmed for any status but done, a failed edit included. For a done card the effect
  // is switched off as well, so the diff is painted directly and not through it.
  opacity_->setOpacity(card_.status == ToolCard::Status::done ? 1.0 : kPendingDiffOpacity);
  opacity_->setEnabled(card_.status != ToolCard::Status::done);

  // The output: in full, or folded to nothing, a preview or a line count.
  bool showPreview = false;
  bool showCount = false;
  std::size_t further = 0;
  if (hasOutput && shownFull) {
    // Created when an output is first shown in full, so a card that stays folded never carries an
    // editor. Later it is hidden and reused.
    if (output_ == nullptr) {
      output_ = new QPlainTextEdit(this);
      output_->setReadOnly(true);
      output_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      output_->setFont(services_.fonts.fixed(TextStyle::caption));
      output_->setFrameShape(QFrame::NoFrame);
      output_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      output_->setObjectName(QStringLiteral("toolOutput"));
    }
    const QString text = QString::fromStdString(*card_.output);
    // Setting the text again would lose the reader's selection and scroll position, so an
    // unchanged output is left alone.
    if (output_->toPlainText() != text) output_->setPlainText(text);
    output_->show();
  } else {
    if (output_ != nullptr) output_->hide();
    // An empty output shows nothing. A diff stands in for the output, except on a failed card: a
    // done edit shows its diff alone, a failed one shows the output's preview or line count too.
    const bool folded = hasOutput && !card_.output->empty() &&
                        !(diff.has_value() && card_.status != ToolCard::Status::failed);
    if (folded) {
      // A card that offers no preview falls back to the number of lines.
      if (const std::optional<chat_display::Preview> cut = chat_display::preview(card_)) {
        showPreview = true;
        further = cut->more;
        preview_->setText(previewText(cut->lines));
      } else {
        showCount = true;
        count_->setText(QString::fromStdString(chat_display::lineCount(*card_.output)));
      }
    }
  }
  preview_->setVisible(showPreview);
  more_->setVisible(showPreview && further > 0);
  more_->setText(q(tool_texts::moreLines) + QString::number(further) + q(tool_texts::moreLinesTail));
  count_->setVisible(showCount);
  // Visibility can change while the card keeps its size, and then no resize event comes to place
  // the children.
  place(width(), true);
  // Tells a surrounding layout that the size hint may have changed; the repaint after it is for
  // the border, whose colour follows the status.
  updateGeometry();
  update();
}

QColor ToolCardView::borderColour() const {
  const Appearance& look = services_.appearance;
  return card_.status == ToolCard::Status::failed ? withOpacity(look.resolve(QuvColors::danger), 0.4)
                                                  : withOpacity(look.resolve(QuvColors::secondary), 0.2);
}

// One pass for both uses: with `apply` it moves the children, without it only the height is added
// up. Keeping them together is what makes the height fit the placing, so a new part belongs here
// and not in a separate sum.
int ToolCardView::place(int width, bool apply) const {
  const int inner = std::max(1, width - 2 * kPad);
  int y = kPad;
  // The header.
  const int head = std::max({kIconSide, name_->sizeHint().height(), label_->sizeHint().height(),
                             !chevron_->isHidden() ? chevron_->sizeHint().height() : 0});
  if (apply) {
    int x = kPad;
    auto put = [&](QWidget* w, int wide, int high) {
      // Centres a widget in the header: one 14 high in a header of 24 starts 5 below its top. x
      // then moves on to the next one.
      w->setGeometry(x, y + (head - high) / 2, wide, high);
      x += wide + kHeaderGap;
    };
    if (!spinner_->isHidden()) {
      put(spinner_, kSpinnerSide, spinner_->height());
    } else {
      put(icon_, kIconSide, kIconSide);
    }
    put(name_, name_->sizeHint().width(), name_->sizeHint().height());
    if (!exit_->isHidden()) put(exit_, exit_->sizeHint().width(), exit_->sizeHint().height());
    if (!duration_->isHidden()) put(duration_, duration_->sizeHint().width(), duration_->sizeHint().height());
    // The chevron's width and gap are set aside before the label is measured, so a long label
    // cannot run under it. With 180 left, a label that wants 300 gets 180.
    const int chevron = chevron_->isHidden() ? 0 : chevron_->sizeHint().width() + kHeaderGap;
    const int room = std::max(0, kPad + inner - chevron - x);
    put(label_, std::min(room, label_->sizeHint().width()), label_->sizeHint().height());
    if (!chevron_->isHidden()) {
      const QSize s = chevron_->sizeHint();
      chevron_->setGeometry(kPad + inner - s.width(), y + (head - s.height()) / 2, s.width(), s.height());
    }
  }
  y += head;
  // Puts a part of the body under the last one. The gap belongs to the part, so a hidden part
  // leaves no empty space.
  auto stack = [&](QWidget* w, int high) {
    y += kGap;
    if (apply) w->setGeometry(kPad, y, inner, high);
    y += high;
  };
  // Two lines at most: at a line spacing of 15, a note that needs 45 gets 30 and the rest is
  // clipped.
  if (!note_->isHidden()) stack(note_, std::min(note_->heightForWidth(inner), 2 * lineHeight(note_)));
  if (!diff_->isHidden()) stack(diff_, diff_->sizeHint().height());
  if (output_ != nullptr && !output_->isHidden()) {
    const int line = lineHeight(output_);
    const QTextDocument* doc = output_->document();
    // The height of a long output, which scrolls inside this area.
    int high = kOutputMax;
    // Only a short output is measured line by line; a long one fills the area without being laid out.
    if (doc->blockCount() * line < kOutputMax) {
      high = 0;
      const QFontMetrics metrics(output_->font());
      // Stops as soon as the limit is reached, since wrapped lines can make even a few blocks too
      // high.
      for (QTextBlock block = doc->begin(); block.isValid() && high < kOutputMax; block = block.next()) {
        // The rectangle is so tall that only its width limits the text. An empty block is measured
        // as a space, because it still takes up a line.
        high += metrics.boundingRect(QRect(0, 0, std::max(1, inner - 12), 1 << 20), Qt::TextWrapAnywhere,
                                     block.text().isEmpty() ? QStringLiteral(" ") : block.text())
                    .height();
      }
      // Adds the document's margin above and below. Three lines of 15 with a margin of 4 give 45 +
      // 8 + 2 = 55.
      high = std::min(kOutputMax, high + 2 * static_cast<int>(doc->documentMargin()) + 2);
    }
    stack(output_, high);
  }
  if (!preview_->isHidden()) stack(preview_, preview_->sizeHint().height());
  if (!more_->isHidden()) {
    // Placed without stack(), and so without a gap: the count of further lines sits directly under
    // the preview it continues.
    if (apply) more_->setGeometry(kPad, y, inner, more_->sizeHint().height());
    y += more_->sizeHint().height();
  }
  if (!count_->isHidden()) stack(count_, count_->sizeHint().height());
  return y + kPad;
}

int ToolCardView::heightForWidth(int width) const { return place(width, false); }

// Before the card has a width, the height is worked out for 400.
QSize ToolCardView::sizeHint() const { return QSize(400, heightForWidth(width() > 0 ? width() : 400)); }

void ToolCardView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place(width(), true);
}

// The frame is drawn once for its size and colours, then copied: cards are painted again with every scroll, and
// cards of one size share the drawing in the process's pixmap cache.
void ToolCardView::paintEvent(QPaintEvent*) {
  const qreal scale = devicePixelRatioF();
  const QColor fill = withOpacity(services_.appearance.resolve(QuvColors::secondary), 0.08);
  const QColor border = borderColour();
  // The key names what the drawing varies with: size, scale and both colours. Anything new that
  // changes the frame must join it, or cards would share a wrong picture.
  const QString key = QStringLiteral("quv.card/%1x%2/%3/%4/%5")
                          .arg(width())
                          .arg(height())
                          .arg(scale)
                          .arg(static_cast<quint64>(fill.rgba64()), 0, 16)
                          .arg(static_cast<quint64>(border.rgba64()), 0, 16);
  QPixmap frame;
  if (!QPixmapCache::find(key, &frame)) {
    // Sized in device pixels: a card of 300 x 80 at scale 2 gets 600 x 160. With the ratio set on
    // the image, the painter still works in the card's own coordinates.
    QImage image(size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide straddles its path, so the half pixel inset keeps the whole border inside the
    // card.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
    // The painter must let go of the image before it is moved into the pixmap.
    painter.end();
    frame = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, frame);
  }
  QPainter(this).drawPixmap(0, 0, frame);
}

// ToolCardRow

ToolCardRow::ToolCardRow(const ChatRowServices& services, RowFlags& flags, QWidget* parent)
    : ChatRow(services, flags, parent), card_(new ToolCardView(services, flags.open, this)) {
  // Passes the card's signal on as the row's own.
  connect(card_, &ToolCardView::heightChanged, this, &ChatRow::heightChanged);
}

void ToolCardRow::setValue(const ChatRowValue& value) {
  const ChatItem* item = value.segment.item();
  // The item must be a tool call, since the result of card() is used unchecked.
  card_->setCard(*item->card(), value.row.detailsExpanded, value.row.cwd);
}

// Without this a click would still flip the flag of the segment shown before. It also makes the
// next setCard draw, even for an equal card.
void ToolCardRow::segmentChanged() { card_->setToggle(flags().open); }

int ToolCardRow::rowHeight(int width) const { return card_->heightForWidth(width); }

void ToolCardRow::resizeEvent(QResizeEvent* event) {
  ChatRow::resizeEvent(event);
  // The card fills the row, which is why rowHeight can pass on the card's own height.
  card_->setGeometry(rect());
}

}  // namespace quv::app
