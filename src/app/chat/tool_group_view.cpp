/*
 * Shows a run of tool calls as a header, optional shell lines and, when unfolded, a child row for
 * each item. setValue() stores the group and present() redraws from it: header, timers, shell
 * lines and item rows, with the geometry last, since place() reads what the earlier steps left in
 * shellLines_ and items_. A click reaches the same present() through toggle(). Folds live in the
 * flags handed to the row, so child rows can be deleted and made again without losing them.
 * place() both measures and lays out, which keeps rowHeight() and the drawn layout in step.
 */
#include "app/chat/tool_group_view.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

#include <algorithm>

#include "app/chat/tool_view_texts.h"
#include "app/controls/elided_label.h"
#include "app/style/quv_colors.h"
#include "core/transcript/chat_display.h"
#include "engine/json/json_members.h"

namespace quv::app {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int kChevronSide = 9;
constexpr int kGearSide = 13;
constexpr QSize kBusySize(28, 4);

// A plain button whose whole rectangle clicks; its children draw the label.
class HeaderButton final : public QAbstractButton {
 public:
  // The labels and the bar put inside the button let mouse events through, so a click on them
  // reaches the button itself.
  explicit HeaderButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

ToolGroupView::ToolGroupView(const ChatRowServices& services, RowFlags& flags, QWidget* parent)
    : ChatRow(services, flags, parent),
      header_(new HeaderButton(this)),
      chevron_(new QLabel(header_)),
      gear_(new QLabel(header_)),
      live_(new ElidedLabel({}, Qt::ElideMiddle, header_)),
      summary_(new QLabel(header_)),
      busy_(new QProgressBar(header_)),
      shell_(new QWidget(this)) {
  const QColor secondary = services.appearance.resolve(QuvColors::secondary);
  const QFont callout = services.fonts.font(TextStyle::callout);
  // The braced list needs one common type, hence the cast of the ElidedLabel to its base.
  for (QLabel* label : {static_cast<QLabel*>(live_), summary_}) {
    label->setFont(callout);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColour(label, secondary);
  }
  summary_->setWordWrap(true);
  chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
  gear_->setAttribute(Qt::WA_TransparentForMouseEvents);
  gear_->setPixmap(services.answer.icons.pixmap("gearshape", QSize(kGearSide, kGearSide), secondary, devicePixelRatioF()));
  // A minimum and maximum of 0 turn the bar into a busy indicator without a percentage.
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  busy_->setFixedSize(kBusySize);
  busy_->setAttribute(Qt::WA_TransparentForMouseEvents);
  shell_->setObjectName(QStringLiteral("liveShell"));
  shell_->hide();
  connect(header_, &QAbstractButton::clicked, this, &ToolGroupView::toggle);
}

void ToolGroupView::setValue(const ChatRowValue& value) {
  // The segment has to be a group. The copy lets the timers redraw later without the caller's
  // value.
  group_ = *value.segment.group();
  seconds_ = value.groupSeconds;
  row_ = value.row;
  present();
}

void ToolGroupView::segmentChanged() {
  // The item rows read the flags of the block before; the timers redraw it.
  for (const ItemRow& item : items_) delete item.row;
  // With the list empty, the next setValue() makes the item rows afresh on the new flags and
  // starts the timers again if the block is live.
  items_.clear();
  lineTimer_.stop();
  shellTimer_.stop();
}

void ToolGroupView::toggle() {
  // present() reads the flag, so it changes first; heightChanged comes last, when the item rows
  // that decide the new height are settled.
  flags().open = !flags().open;
  present();
  emit heightChanged();
}

QString ToolGroupView::chevronSymbol() const {
  return unfolded() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

std::optional<std::string> ToolGroupView::shellCommand() const {
  // A command comes back when the block is live and has a session, and its live call is a started
  // Bash card with a string under "command". present() and refreshShell() both ask here, so the
  // timer and the lines end together.
  if (!group_.live || !row_.sessionID) return std::nullopt;
  const std::optional<ToolCard> call = chat_display::liveCall(group_.items);
  if (!call || call->name != "Bash" || !call->startedAt) return std::nullopt;
  const std::string* command = json_members::string(call->input, "command");
  if (command == nullptr) return std::nullopt;
  return *command;
}

void ToolGroupView::present() {
  const QColor secondary = services_.appearance.resolve(QuvColors::secondary);
  const bool open = unfolded();
  chevron_->setPixmap(services_.answer.icons.pixmap(chevronSymbol().toStdString(), QSize(kChevronSide, kChevronSide),
                                                    secondary, devicePixelRatioF()));
  chevron_->setProperty("symbol", chevronSymbol());
  header_->setToolTip(q(open ? tool_texts::foldTip : tool_texts::unfoldTip));
  live_->setVisible(group_.live);
  busy_->setVisible(group_.live);
  summary_->setVisible(!group_.live);
  summary_->setText(QString::fromStdString(group_.summary));
  if (group_.live) {
    refreshLine();
    // A running timer is left alone: present() runs for each new value, and restarting it every
    // time would keep putting off the next tick.
    if (!lineTimer_.active()) lineTimer_ = services_.answer.timers.every(kLinePeriod, this, [this] { refreshLine(); });
  } else {
    lineTimer_.stop();
  }
  if (shellCommand()) {
    if (!shellTimer_.active()) {
      shellTimer_ = services_.answer.timers.every(kShellPeriod, this, [this] {
        const std::vector<std::string> before = shellLines_;
        refreshShell();
        // refreshShell() has already put the new texts in place, so the rows below move only when
        // the number of lines changes, say from 3 to 4.
        if (shellLines_.size() != before.size()) relayout();
      });
    }
  } else {
    shellTimer_.stop();
  }
  // place() needs a label for each shell line and the final list of item rows, so both are settled
  // before relayout().
  refreshShell();
  syncItems();
  relayout();
}

void ToolGroupView::refreshLine() {
  live_->setFullText(QString::fromStdString(chat_display::liveLine(group_, services_.clock.now())));
}

void ToolGroupView::refreshShell() {
  shellLines_.clear();
  if (const std::optional<std::string> command = shellCommand()) {
    // shellCommand() gave a value, so the live call it was read from exists. The command's lines
    // come first, the running output after them.
    const std::optional<ToolCard> call = chat_display::liveCall(group_.items);
    if (const std::optional<chat_display::ShellShown> shown = chat_display::shellShown(*call)) {
      shellLines_ = chat_display::commandLines(shown->cmd);
    }
    if (services_.runningLines) {
      for (std::string& line : services_.runningLines(*row_.sessionID, *command)) shellLines_.push_back(std::move(line));
    }
  }
  const QColor secondary = services_.appearance.resolve(QuvColors::secondary);
  // Labels are reused and their list only grows: after 5 lines, a redraw with 2 keeps five labels
  // and hides the last three.
  while (shellLabels_.size() < shellLines_.size()) {
    auto* label = new ElidedLabel({}, Qt::ElideRight, shell_);
    label->setFont(services_.fonts.fixed(TextStyle::caption));
    setTextColour(label, secondary);
    shellLabels_.push_back(label);
  }
  for (std::size_t i = 0; i < shellLabels_.size(); ++i) {
    shellLabels_[i]->setVisible(i < shellLines_.size());
    if (i < shellLines_.size()) shellLabels_[i]->setFullText(QString::fromStdString(shellLines_[i]));
  }
  shell_->setVisible(!shellLines_.empty());
}

void ToolGroupView::syncItems() {
  // Folding deletes the row widgets but leaves flags().items alone, so unfolding brings back each
  // item's own fold.
  if (!unfolded()) {
    for (const ItemRow& item : items_) delete item.row;
    items_.clear();
    return;
  }
  std::vector<ItemRow> next;
  next.reserve(group_.items.size());
  for (const ChatItem& item : group_.items) {
    const auto found = std::ranges::find(items_, item.id, &ItemRow::id);
    std::optional<double> seconds;
    for (const auto& [id, value] : seconds_) {
      if (id == item.id) seconds = value;
    }
    ChatRowValue value{.segment = ChatSegment{item}, .thinkingSeconds = seconds, .row = row_};
    // Reuse needs the same id and the same kind, as another kind takes another row class; a row
    // that doesn't fit stays in items_ and is deleted below. Ids have to be unique within the
    // block, since a reused entry gives up its row.
    if (found != items_.end() && found->kind == item.kind.index()) {
      found->row->setValue(value);
      next.push_back(*found);
      // The copy in next holds the row now; the null makes the delete below a no-op for this
      // entry.
      found->row = nullptr;
      continue;
    }
    ChatRow* row = makeChatRow(value, services_, flags().item(item.id), this);
    // The block moves its own rows first, then passes the signal on so that its container can
    // measure it again.
    connect(row, &ChatRow::heightChanged, this, [this] {
      relayout();
      emit heightChanged();
    });
    row->show();
    next.push_back(ItemRow{item.id, item.kind.index(), row});
  }
  for (const ItemRow& item : items_) delete item.row;
  // Rows of departed items are deleted by now, so nothing in the block works on their flags when
  // these are erased next.
  items_ = std::move(next);
  // Folds of items that left the block go with them.
  std::erase_if(flags().items, [&](const auto& entry) {
    return std::ranges::find(group_.items, entry.first, &ChatItem::id) == group_.items.end();
  });
}

std::vector<ChatRow*> ToolGroupView::itemRows() const {
  std::vector<ChatRow*> out;
  for (const ItemRow& item : items_) out.push_back(item.row);
  return out;
}

int ToolGroupView::place(int width, bool apply) const {
  const int w = std::max(1, width);
  // The header: chevron, gear, the line or summary, the busy bar.
  int x = 0;
  // With sides of 9 and 13 and gaps of 6 the text starts at 34, and a live block keeps another 34
  // (28 + 6) for the bar: at 400 px the live line gets up to 332, a summary 366.
  const int textLeft = kChevronSide + kHeaderGap + kGearSide + kHeaderGap;
  const int busyWidth = group_.live ? kBusySize.width() + kHeaderGap : 0;
  const int textWidth = std::max(1, w - textLeft - busyWidth);
  const int text = group_.live ? live_->sizeHint().height() : summaryHeight_.of(*summary_, textWidth);
  const int head = std::max({text, kGearSide, kChevronSide});
  if (apply) {
    header_->setGeometry(0, 0, w, head);
    chevron_->setGeometry(x, (head - kChevronSide) / 2, kChevronSide, kChevronSide);
    x += kChevronSide + kHeaderGap;
    gear_->setGeometry(x, (head - kGearSide) / 2, kGearSide, kGearSide);
    x += kGearSide + kHeaderGap;
    if (group_.live) {
      // The line takes no more than its text needs, so the bar follows right behind it instead of
      // standing at the far edge.
      const int lineWidth = std::min(textWidth, live_->sizeHint().width());
      live_->setGeometry(x, (head - text) / 2, lineWidth, text);
      busy_->move(x + lineWidth + kHeaderGap, (head - kBusySize.height()) / 2);
    } else {
      summary_->setGeometry(x, 0, textWidth, head);
    }
  }
  int y = head;
  if (!shellLines_.empty()) {
    // The shell block starts 4 px (10 - 6) under the header. Three lines of 14 px make it 44 high,
    // 14 + 1 + 14 + 1 + 14, with no gap after the last.
    y += kGap - kShellLift;
    int lineY = 0;
    const int lineWidth = std::max(1, w - kShellIndent);
    for (std::size_t i = 0; i < shellLines_.size(); ++i) {
      const int high = shellLabels_[i]->sizeHint().height();
      if (apply) shellLabels_[i]->setGeometry(0, lineY, lineWidth, high);
      lineY += high + (i + 1 < shellLines_.size() ? kShellLineGap : 0);
    }
    if (apply) shell_->setGeometry(kShellIndent, y, lineWidth, lineY);
    y += lineY;
  }
  const int itemWidth = std::max(1, w - kItemIndent);
  for (const ItemRow& item : items_) {
    y += kGap;
    const int high = item.row->rowHeight(itemWidth);
    if (apply) item.row->setGeometry(kItemIndent, y, itemWidth, high);
    y += high;
  }
  return y;
}

int ToolGroupView::rowHeight(int width) const { return place(width, false); }

void ToolGroupView::relayout() {
  // Without a width there is nothing to lay out yet; resizeEvent() places the children once there
  // is one.
  if (width() > 0) place(width(), true);
}

void ToolGroupView::resizeEvent(QResizeEvent* event) {
  ChatRow::resizeEvent(event);
  place(width(), true);
}

}  // namespace quv::app
