/*
 * Fills and places two transcript rows: a foldable thinking block and the centred closing line of
 * a run. In both, setValue copies the segment's item into child widgets, rowHeight answers for a
 * given width, and resizeEvent sets the geometry. Whether a row is open is kept in its RowFlags,
 * so a click writes the flag, presents the row again and then emits heightChanged. ResultLine
 * takes its height and its positions from one function, measure(), while ThinkingView adds up
 * header, gap and text in both places, and the two sums must stay equal.
 */
#include "app/chat/thinking_result_rows.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <charconv>

#include "app/chat/chat_view_texts.h"
#include "app/chat/doc_text.h"
#include "app/style/quv_colors.h"
#include "core/settings/quv_strings.h"
#include "core/transcript/run_failure_text.h"

namespace quv::app {
namespace {

// The length is passed along because a string_view need not end in a null character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int kContentGap = 4;
constexpr std::string_view detailsKey = "desktop.chat.error.details";

std::string_view outcomeWord(RunResult::Subtype subtype) {
  switch (subtype) {
    case RunResult::Subtype::success: return chat_texts::resultSuccess;
    case RunResult::Subtype::errorMaxTurns: return chat_texts::resultMaxTurns;
    case RunResult::Subtype::cancelled: return chat_texts::resultCancelled;
    case RunResult::Subtype::error: return chat_texts::resultError;
  }
  // Reached only by a value that matches no case; such a run reads as an error.
  return chat_texts::resultError;
}

}  // namespace

// ThinkingView

ThinkingView::ThinkingView(const ChatRowServices& services, RowFlags& flags, QWidget* parent)
    : ChatRow(services, flags, parent), title_(new QToolButton(this)), content_(new DocText(this)) {
  title_->setAutoRaise(true);
  title_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  title_->setFont(services.chatFont);
  title_->setCursor(Qt::PointingHandCursor);
  // The header takes focus from the Tab key but not from a click.
  title_->setFocusPolicy(Qt::TabFocus);
  content_->setFont(services.fonts.font(TextStyle::callout));
  const QColor secondary = services.appearance.resolve(QuvColors::secondary);
  setTextColour(title_, secondary);
  setTextColour(content_, secondary);
  connect(title_, &QToolButton::clicked, this, &ThinkingView::toggle);
}

// The segment must hold a Thinking item: std::get throws on any other kind.
void ThinkingView::setValue(const ChatRowValue& value) {
  const auto& thinking = std::get<ChatItem::Thinking>(value.segment.item()->kind);
  // Set before present(), which reads it through unfolded().
  expandedAll_ = value.row.detailsExpanded;
  // A streamed thinking whose time is known is over: the answer after it has begun.
  const bool thinkingNow = thinking.streaming && !value.thinkingSeconds;
  title_->setText(QString::fromStdString(chat_display::thinkingHeader(value.thinkingSeconds, thinkingNow)));
  // Kept even while the block is folded, so that a later click can fill content_ without a new
  // value.
  text_ = QString::fromStdString(thinking.text);
  present();
}

void ThinkingView::toggle() {
  flags().open = !unfolded();
  present();
  // Sent after present(), so a listener that asks for rowHeight gets the height of the new state.
  emit heightChanged();
}

void ThinkingView::present() {
  const bool open = unfolded();
  // Three quarters of the font height in whole pixels: a height of 17 gives 51 / 4 = 12.
  const int side = title_->fontMetrics().height() * 3 / 4;
  title_->setIconSize(QSize(side, side));
  // A row shown again for another block mostly keeps its chevron.
  const QColor colour = services_.appearance.resolve(QuvColors::secondary);
  // iconOpen_ starts empty and so differs from both true and false, which makes the first call
  // draw the chevron.
  if (iconOpen_ != open || iconColour_ != colour) {
    title_->setIcon(services_.answer.icons.icon(open ? "chevron.down" : "chevron.right", colour));
    iconOpen_ = open;
    iconColour_ = colour;
  }
  // A folded block's text is laid out only once it shows.
  if (open && content_->toPlainText() != text_) content_->setPlainText(text_);
  content_->setVisible(open);
  title_->adjustSize();
}

// Folded, the row is as high as its header. With a header of 20 and a text of 100, the unfolded
// row is 20 + 4 + 100 = 124.
int ThinkingView::rowHeight(int width) const {
  const int head = title_->sizeHint().height();
  if (!unfolded()) return head;
  return head + kContentGap + content_->heightForWidth(std::max(1, width));
}

void ThinkingView::resizeEvent(QResizeEvent* event) {
  ChatRow::resizeEvent(event);
  const int head = title_->sizeHint().height();
  title_->setGeometry(0, 0, std::min(width(), title_->sizeHint().width()), head);
  // This runs while folded too: a row of 20 with a header of 20 would leave the content a height
  // of -4, which is raised to 1.
  content_->setGeometry(0, head + kContentGap, std::max(1, width()), std::max(1, height() - head - kContentGap));
}

// ResultLine

ResultLine::ResultLine(const ChatRowServices& services, RowFlags& flags, QWidget* parent)
    : ChatRow(services, flags, parent),
      outcome_(new QLabel(this)),
      figures_(new QLabel(this)),
      message_(new QLabel(this)),
      details_(new QToolButton(this)),
      detail_(new QLabel(this)) {
  for (QLabel* label : {outcome_, figures_, message_, detail_}) {
    // Plain text keeps a message that contains markup readable as written; a QLabel would
    // otherwise detect rich text by itself.
    label->setTextFormat(Qt::PlainText);
    label->setFont(services.fonts.font(TextStyle::caption));
  }
  message_->setObjectName(QStringLiteral("resultMessage"));
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  details_->setObjectName(QStringLiteral("resultDetails"));
  details_->setAutoRaise(true);
  details_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  details_->setFont(services.fonts.font(TextStyle::caption));
  details_->setCursor(Qt::PointingHandCursor);
  details_->setFocusPolicy(Qt::TabFocus);
  details_->setText(QString::fromStdString(QuvStrings::t(detailsKey)));
  details_->hide();
  detail_->setObjectName(QStringLiteral("resultDetail"));
  detail_->setWordWrap(true);
  detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  detail_->hide();
  connect(details_, &QToolButton::clicked, this, &ResultLine::toggle);
}

// Examples: 999 stays "999", 1000 becomes "1.0k" and 1234 becomes "1.2k". There is no larger unit,
// so 1250000 becomes "1250.0k".
std::string ResultLine::tokens(std::int64_t count) {
  // No call reads or writes no token: a count of 0 is one the provider never gave (a stopped stream).
  if (count <= 0) return std::string(chat_texts::unknownCount);
  if (count < 1000) return std::to_string(count);
  // "%.1f" without the process locale's decimal mark.
  char text[32];
  // The buffer cannot run out: the largest 64-bit count divided by 1000 has 16 digits, a point and
  // one decimal, 18 characters of 32.
  const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(count) / 1000.0,
                                 std::chars_format::fixed, 1).ptr;
  return std::string(text, end) + "k";
}

std::string ResultLine::figures(const RunSummary& summary) {
  return std::string(chat_texts::resultMessage) + std::to_string(summary.turns) + std::string(chat_texts::resultTurns) +
         tokens(summary.usage.inputTokens) + std::string(chat_texts::resultOutput) +
         tokens(summary.usage.outputTokens) + std::string(chat_texts::resultTokens);
}

void ResultLine::setValue(const ChatRowValue& value) {
  const RunSummary& summary = std::get<ChatItem::Result>(value.segment.item()->kind).summary;
  outcome_->setText(q(outcomeWord(summary.subtype)));
  figures_->setText(QString::fromStdString(figures(summary)));
  std::optional<std::string> line;
  if (summary.subtype == RunResult::Subtype::error) {
    // Without a lookup function or a session the host is empty, and the line is asked for all the
    // same.
    const std::string host =
        services_.modelHost && value.row.sessionID ? services_.modelHost(*value.row.sessionID) : std::string();
    line = run_failure_text::line(summary.errorKind, host);
  }
  // The kind's line leads; the run's own text, when it says more, waits folded for a bug report.
  const std::optional<std::string> shown = line ? line : summary.message;
  // With a line "A" and a message "B" the button appears and "B" is folded. With equal texts
  // nothing is left to unfold, and without a line the message itself is the one shown.
  const bool folded = line && summary.message && *summary.message != *line;
  message_->setVisible(shown.has_value());
  message_->setText(shown ? q(chat_texts::resultMessage) + QString::fromStdString(*shown) : QString());
  details_->setVisible(folded);
  detail_->setText(folded ? QString::fromStdString(*summary.message) : QString());
  const QColor colour = services_.appearance.resolve(
      summary.subtype == RunResult::Subtype::error ? QuvColors::danger : QuvColors::secondary);
  // A row shown again for another run mostly keeps its colour.
  if (colour != colour_) {
    for (QLabel* label : {outcome_, figures_, message_, detail_}) setTextColour(label, colour);
    setTextColour(details_, colour);
    colour_ = colour;
  }
  // Runs after the colour is stored, since the chevron is drawn in colour_, and before the
  // placing, since measure() goes by which widgets are hidden.
  presentFold();
  // The texts can change while the row keeps its size, and then Qt sends no resize event; the null
  // event asks for the placing alone.
  resizeEvent(nullptr);
}

void ResultLine::toggle() {
  flags().open = !flags().open;
  presentFold();
  resizeEvent(nullptr);
  emit heightChanged();
}

void ResultLine::presentFold() {
  // isVisibleTo also holds while the row itself is not on screen yet. Testing the button keeps an
  // open flag from showing an empty detail when there is nothing to unfold.
  const bool open = details_->isVisibleTo(this) && flags().open;
  const int side = details_->fontMetrics().height() * 3 / 4;
  details_->setIconSize(QSize(side, side));
  details_->setIcon(services_.answer.icons.icon(open ? "chevron.down" : "chevron.right", colour_));
  details_->adjustSize();
  detail_->setVisible(open);
}

// Works out the widths and heights without moving a widget. In a row 400 wide with an outcome of
// 40, figures of 160 and no button, the message has 400 - 40 - 160 - 12 = 188 left. A text of 300
// is cut to that and wraps, and the line's whole width is 40 + 6 + 160 + 6 + 188 = 400.
ResultLine::Placed ResultLine::measure(int width) const {
  const QSize outcomeSize = outcomeSize_.of(*outcome_);
  const int outcome = outcomeSize.width();
  const int figures = figuresSize_.of(*figures_).width();
  const int line = outcomeSize.height();
  const int details = details_->isHidden() ? 0 : details_->sizeHint().width();
  // The unfolded detail stands under the line, as wide as it.
  const auto below = [&](int total) {
    return detail_->isHidden() ? 0 : kGap + detail_->heightForWidth(std::max(1, std::min(total, width)));
  };
  const auto across = [&](int message) {
    // A gap is counted only together with the part it precedes.
    return outcome + kGap + figures + (message > 0 ? kGap + message : 0) + (details > 0 ? kGap + details : 0);
  };
  if (message_->isHidden()) return {outcome, figures, 0, details, line, across(0), line + below(across(0))};
  const int room = std::max(1, width - outcome - figures - 2 * kGap - (details > 0 ? kGap + details : 0));
  // A short message takes its own width plus a spare pixel rather than the whole room, so that the
  // line can be centred.
  const int wanted = std::min(room, message_->fontMetrics().horizontalAdvance(message_->text()) + 1);
  // Text beyond kMessageLines is clipped: three lines of 14 would need 42 and get 28.
  const int height = std::min(message_->heightForWidth(wanted), kMessageLines * message_->fontMetrics().lineSpacing());
  const int first = std::max({line, height, details > 0 ? details_->sizeHint().height() : 0});
  return {outcome, figures, wanted, details, first, across(wanted), first + below(across(wanted))};
}

int ResultLine::rowHeight(int width) const { return measure(width).height; }

void ResultLine::resizeEvent(QResizeEvent* event) {
  if (event != nullptr) ChatRow::resizeEvent(event);
  const Placed p = measure(width());
  const int line = outcomeSize_.of(*outcome_).height();
  // In a row 500 wide a line of 300 starts at 100; a line wider than the row starts at the left
  // edge.
  const int start = std::max(0, (width() - p.across) / 2);
  int x = start;
  // Centred on the first line's middle: one line high, the labels sit at the top of a two-line message.
  outcome_->setGeometry(x, 0, p.outcome, line);
  x += p.outcome + kGap;
  figures_->setGeometry(x, 0, p.figures, line);
  x += p.figures + kGap;
  message_->setGeometry(x, 0, p.message, p.line);
  x += p.message + kGap;
  // The button shows only when there is a message beside it, so the gap added after a hidden
  // message shifts nothing that is seen.
  if (p.details > 0) details_->setGeometry(x, 0, p.details, details_->sizeHint().height());
  if (!detail_->isHidden()) {
    // Takes back what measure() added below the line: with a height of 94 and a first line of 28,
    // 94 - 28 - 6 = 60 remain.
    detail_->setGeometry(start, p.line + kGap, std::max(1, std::min(p.across, width())),
                         std::max(1, p.height - p.line - kGap));
  }
}

}  // namespace quv::app
