/*
 * Shows a chat transcript in a scroll area with widgets for only the rows within about a screen of
 * the visible part. present() cuts the items into segments, picks the window of turns to show,
 * matches new row values with the old slots by id and calls relayout(). That places rows by
 * estimated or measured heights, hands widgets from rows that leave to rows that come near, and
 * repeats while measuring moves rows. Scrolling, resizing and a row's height change lead back to
 * relayout(). index_, tops_ and the live range describe slots_ by position, so a change to the
 * slots has to update them too.
 */
#include "app/chat/transcript_view.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "app/chat/chat_image_view.h"
#include "app/chat/chat_view_texts.h"
#include "app/style/capsule.h"
#include "app/style/quv_button.h"
#include "app/style/quv_colors.h"
#include "core/transcript/chat_window.h"

namespace quv::app {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The jump-to-latest capsule: panel fill, a thin outline and a small shadow under it.
class JumpCapsule final : public QPushButton {
 public:
  static constexpr int kPadX = 12;
  static constexpr int kPadY = 5;

  JumpCapsule(const Appearance& appearance, QWidget* parent) : QPushButton(parent), appearance_(appearance) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(q(chat_texts::jumpHelp));
  }
  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    // Room for the shadow below.
    return {metrics.horizontalAdvance(text()) + 2 * kPadX + 2, metrics.height() + 2 * kPadY + 3};
  }

 protected:
  // The capsule lies over the transcript and is painted again with every scroll: it is drawn once for its
  // size, label and colours, then copied.
  void paintEvent(QPaintEvent*) override {
    const qreal scale = devicePixelRatioF();
    const QColor panel = appearance_.resolve(QuvColors::panel);
    const QColor secondary = appearance_.resolve(QuvColors::secondary);
    const QColor ink = appearance_.resolve(QuvColors::ink);
    // A null pixmap covers the first paint; after that a new size, screen scale, label or colour
    // causes a redraw.
    if (drawn_.isNull() || drawn_.deviceIndependentSize().toSize() != size() || drawn_.devicePixelRatio() != scale ||
        drawnText_ != text() || drawnColours_ != std::array{panel, secondary, ink}) {
      // The image has size() * scale real pixels and carries that ratio, so draw() works in widget
      // coordinates and the copy stays sharp on a scaled screen.
      QImage image(size() * scale, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(scale);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      painter.setFont(font());
      draw(painter, panel, secondary, ink);
      painter.end();
      drawn_ = QPixmap::fromImage(std::move(image));
      drawnText_ = text();
      drawnColours_ = {panel, secondary, ink};
    }
    QPainter(this).drawPixmap(0, 0, drawn_);
  }

 private:
  void draw(QPainter& painter, const QColor& panel, const QColor& secondary, const QColor& ink) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(1, 0.5, -1, -2.5);
    for (int ring = 2; ring >= 1; --ring) {  // a soft shadow: 1 px down, 2 px wide
      painter.fillPath(capsule(body.translated(0, 1).adjusted(-ring / 2.0, -ring / 2.0, ring / 2.0, ring / 2.0)),
                       QColor(0, 0, 0, ring == 2 ? 12 : 18));
    }
    painter.fillPath(capsule(body), panel);
    QColor stroke = secondary;
    stroke.setAlphaF(stroke.alphaF() * 0.35f);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(capsule(body));
    painter.setPen(ink);
    painter.drawText(body, Qt::AlignCenter, text());
  }

  const Appearance& appearance_;
  QPixmap drawn_;
  QString drawnText_;
  std::array<QColor, 3> drawnColours_;
};

// Display lines of a text at `columns` characters a line (wide characters count twice).
int estimatedLines(std::string_view text, double columns) {
  // In a narrow view the callers' deductions can leave zero or fewer columns; one column keeps the
  // divisions meaningful.
  columns = std::max(1.0, columns);
  int lines = 0;
  double run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      // An empty line still takes up a display line, so "a\n" counts as 2: the "a" and the empty
      // rest after it.
      lines += std::max(1, static_cast<int>(std::ceil(run / columns)));
      run = 0;
    } else if ((byte & 0xC0) != 0x80) {
      // Continuation bytes are skipped, and a lead byte from 0xE0 up, which starts a three- or
      // four-byte character, counts 2. Three Hangul syllables make a run of 6, which at 4 columns
      // is 2 lines.
      run += byte >= 0xE0 ? 2 : 1;
    }
  }
  return lines + std::max(1, static_cast<int>(std::ceil(run / columns)));
}

}  // namespace

TranscriptView::TranscriptView(ChatRowServices services, Timing& timing, QWidget* parent)
    : QScrollArea(parent),
      timing_(timing),
      canvas_(new QWidget),
      earlier_(nullptr),
      jump_(nullptr),
      shownTurns_(static_cast<std::int64_t>(chat_window::initialTurns)) {
  services_.emplace(services);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(false);
  canvas_->setObjectName(QStringLiteral("transcriptContent"));
  canvas_->setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  // setWidget() makes the scroll area the canvas's owner. The button for earlier turns is a child
  // of the canvas and scrolls with it; the jump capsule is a child of the view and stays put.
  setWidget(canvas_);
  canvas_->setFont(services_->chatFont);

  earlier_ = new QuvButton(QString(), QuvButton::Kind::outline, QuvButton::Size::regular, canvas_);
  earlier_->setObjectName(QStringLiteral("showEarlier"));
  earlier_->setToolTip(QString::fromStdString(chat_window::stepHelp()));
  earlier_->hide();
  connect(earlier_, &QPushButton::clicked, this, &TranscriptView::showEarlier);

  jump_ = new JumpCapsule(services_->appearance, this);
  jump_->setObjectName(QStringLiteral("jumpToLatest"));
  jump_->setFont(services_->chatFont);
  jump_->hide();
  connect(jump_, &QPushButton::clicked, this, &TranscriptView::jumpToEnd);

  QScrollBar* bar = verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this] { scrolled(false); });
  connect(bar, &QScrollBar::rangeChanged, this, [this] { scrolled(true); });
  // rebuild() uses both buttons and lays out, so it runs once they and the scroll bar's handlers
  // exist.
  rebuild(services);
}

TranscriptView::~TranscriptView() = default;

void TranscriptView::rebuild(const ChatRowServices& services) {
  // Rows take fonts and colours from the services when they are made, so the old widgets are
  // deleted rather than parked for reuse. The slots keep their values and last heights, and
  // relayout() makes new widgets for the rows near the view.
  for (Slot& slot : slots_) {
    if (slot.widget != nullptr) {
      slot.widget->disconnect(this);
      delete slot.widget;
      slot.widget = nullptr;
    }
    slot.measuredWidth = -1;
  }
  dropParked();
  services_.emplace(services);
  const QFontMetricsF metrics(services_->chatFont);
  charWidth_ = std::max(1.0, metrics.averageCharWidth());
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
  canvas_->setFont(services_->chatFont);
  jump_->setFont(services_->chatFont);
  earlier_->setIcon(services_->answer.icons.icon("chevron.up", services_->appearance.resolve(QuvColors::ink)));
  jump_->update();
  relayout();
}

void TranscriptView::present(std::span<const ChatItem> items, const std::map<std::int64_t, double>& thinkingSeconds,
                             bool running, const ChatRowContext& row, const std::optional<std::string>& session,
                             std::optional<std::size_t> changedFrom) {
  // The first call counts as a new session even if it names none. Old rows go, the window returns
  // to its initial number of turns, and pendingEnd_ makes the layout open at the end.
  const bool newSession = !presented_ || session != session_;
  if (newSession) {
    dropAll();
    presented_ = true;
    session_ = session;
    shownTurns_ = static_cast<std::int64_t>(chat_window::initialTurns);
    follow_.jumped();
    pendingEnd_ = true;
    lastItem_.reset();
  }
  // spans() takes the running flag as input, so a change of it can alter segments whose items
  // stayed equal; all of them are cut again.
  const bool whole = newSession || running != running_;
  const std::size_t changed =
      timing_.sample("chat.segments", [&] { return resegment(items, running, whole, changedFrom); });
  running_ = running;
  const auto [start, hidden] = chat_window::shown(userTurns_, shownTurns_);
  earlierShown_ = start > 0;
  hidden_ = earlierShown_ ? hidden : 0;
  // Rows before the first changed segment keep their values when the window and the context stay.
  const bool same = !newSession && start == start_ && row == row_;
  // changed and start count segments, while slot 0 is segment start: with start at 5 and the first
  // changed segment 12, the first 7 slots stay. A change at or before start keeps none.
  const std::size_t keep = same ? std::min(slots_.size(), changed > start ? changed - start : 0) : 0;
  start_ = start;
  row_ = row;
  reconcile(items, start, keep, thinkingSeconds, row);

  if (items.empty()) {
    lastItem_.reset();
  } else if (!lastItem_ || !(*lastItem_ == items.back())) {
    // A different last item in a session already on show counts as output, and the view goes to
    // the end if follow_ agrees. The first item after an empty list doesn't count, as lastItem_
    // was reset.
    if (lastItem_ && !newSession && follow_.output()) pendingEnd_ = true;
    lastItem_ = items.back();
  }
  earlier_->setText(q(chat_texts::showEarlier) + QString::number(hidden_) + q(chat_texts::showEarlierTail));
  earlier_->setVisible(earlierShown_);
  relayout();
  updateJump();
}

std::int64_t TranscriptView::turnsFor(const std::optional<std::string>& session) const {
  // The number raised by showEarlier() belongs to the session on show; any other gets the initial
  // one.
  return presented_ && session == session_ ? shownTurns_ : static_cast<std::int64_t>(chat_window::initialTurns);
}

std::size_t TranscriptView::resegment(std::span<const ChatItem> items, bool running, bool whole,
                                      std::optional<std::size_t> changedFrom) {
  // The first item that differs from the last call's (with no copy to compare with, the first).
  std::size_t first = 0;
  if (!whole) {
    if (changedFrom) {
      // The caller's index is capped by both lengths, so a list cut from 10 items to 8 counts as
      // changed from 8 even if the caller said 10.
      first = std::min({*changedFrom, items.size(), itemCount_});
    } else if (itemsKept_) {
      const std::size_t common = std::min(items.size(), items_.size());
      while (first < common && items[first] == items_[first]) ++first;
    }
    // Equal lengths and no difference leave the spans as they are; the index past the last segment
    // tells present() that no segment changed.
    if (first == items.size() && first == itemCount_) return spans_.size();
  }
  // Blocks of calls reach over tool and thinking items only: the segments are made again from the last
  // segment before the change that is another kind of item, which no block crosses.
  std::size_t from = 0;
  // The search takes the item before the change, since an appended call may join that item's
  // block. With a user message, an answer and a block of items 2 to 4, a change at 5 finds the
  // block, steps back to the answer and cuts again from segment 1.
  if (first > 0 && !spans_.empty()) {
    const auto after =
        std::upper_bound(spans_.begin(), spans_.end(), first - 1,
                         [](std::size_t at, const chat_display::SegmentSpan& span) { return at < span.begin; });
    from = static_cast<std::size_t>(after - spans_.begin()) - 1;
    while (from > 0) {
      const chat_display::SegmentSpan& span = spans_[from];
      const ChatItem& item = items[span.begin];
      if (!span.group && item.card() == nullptr && !item.isThinking()) break;
      --from;
    }
  }
  const std::size_t at = std::min(from < spans_.size() ? spans_[from].begin : 0, items.size());
  // userTurns_ holds segment indices, so entries at or past from go with their spans and are added
  // again below.
  spans_.resize(from);
  while (!userTurns_.empty() && userTurns_.back() >= from) userTurns_.pop_back();
  for (chat_display::SegmentSpan span : chat_display::spans(items.subspan(at), running)) {
    // spans() counted from the start of the part it was given; adding at makes this an index into
    // the whole list.
    span.begin += at;
    if (!span.group && std::holds_alternative<ChatItem::User>(items[span.begin].kind)) {
      userTurns_.push_back(spans_.size());
    }
    spans_.push_back(span);
  }
  itemCount_ = items.size();
  if (changedFrom) {
    // A caller that names the change needs no comparison, so the copy's memory is freed. The next
    // call without an index then has nothing to compare with and starts from the first item.
    std::vector<ChatItem>().swap(items_);
    itemsKept_ = false;
  } else {
    // The equal front part of the copy stays and the rest is copied in behind it, so one item
    // appended to 100 costs one item's copy.
    items_.resize(itemsKept_ ? std::min(first, items_.size()) : 0);
    items_.insert(items_.end(), items.begin() + static_cast<std::ptrdiff_t>(items_.size()), items.end());
    itemsKept_ = true;
  }
  return from;
}

void TranscriptView::reconcile(std::span<const ChatItem> items, std::size_t start, std::size_t keep,
                               const std::map<std::int64_t, double>& seconds, const ChatRowContext& row) {
  const auto shown = std::span<const chat_display::SegmentSpan>(spans_).subspan(start);
  const int width = rowWidth();
  // The rows after the kept ones, by id, to be matched with the new values.
  std::unordered_map<std::int64_t, std::size_t> previous;
  previous.reserve(slots_.size() - keep);
  // Ids have to be unique among the rows: emplace() keeps the first of two equal ones, and a match
  // is taken out of the map once used.
  for (std::size_t i = keep; i < slots_.size(); ++i) previous.emplace(slots_[i].value.id(), i);
  std::vector<Slot> next;
  next.reserve(shown.size() - keep);
  for (std::size_t j = keep; j < shown.size(); ++j) {
    ChatRowValue value = ChatRowValue::make(chat_display::segmentOf(items, shown[j]), seconds, row);
    const std::int64_t id = value.id();
    if (const auto found = previous.find(id); found != previous.end()) {
      Slot& old = slots_[found->second];
      if (sameDrawing(old.value, value)) {
        // The row would look the same, so its widget and height stay and only the context is taken
        // over.
        old.value.row = value.row;
      } else {
        // An item whose kind changed in place needs another kind of row.
        if (chatRowKind(old.value) != chatRowKind(value)) release(old);
        // release() files a widget under the kind of its slot's value, so the old value had to
        // stay in place until here.
        old.value = std::move(value);
        old.measuredWidth = -1;
        if (old.widget != nullptr) {
          old.widget->setValue(old.value);
          ++updates_;
        } else {
          old.height = estimate(old.value, width);
        }
      }
      next.push_back(std::move(old));
      // Moving the slot copies the raw pointer; the null leaves a single slot in charge of the
      // widget.
      old.widget = nullptr;
      previous.erase(found);
    } else {
      Slot slot{.value = std::move(value)};
      slot.height = estimate(slot.value, width);
      next.push_back(std::move(slot));
    }
  }
  // Rows that went: their widgets and their flags.
  for (const auto& [id, at] : previous) {
    // The widget works on its entry in flags_, so it is released before that entry is erased.
    release(slots_[at]);
    flags_.erase(id);
    index_.erase(id);
  }
  slots_.resize(keep);
  placedFrom_ = std::min(placedFrom_, keep);
  // The widgets kept before `keep` stay where they were; those after it moved with their rows.
  std::size_t liveFrom = std::min(liveFrom_, keep);
  std::size_t liveTo = std::min(liveTo_, keep);
  if (liveFrom >= liveTo) {
    // No kept row has a widget, so the range starts inverted and the loop below grows it from
    // nothing. Otherwise, with a live range of 6 up to 14 and keep at 10, it starts as 6 up to 10,
    // and widgets in the new rows 10 to 12 extend it to 13 (ends exclusive).
    liveFrom = next.size() + keep;
    liveTo = 0;
  }
  for (Slot& slot : next) {
    if (slot.widget != nullptr) {
      liveFrom = std::min(liveFrom, slots_.size());
      liveTo = slots_.size() + 1;
    }
    index_[slot.value.id()] = slots_.size();
    slots_.push_back(std::move(slot));
  }
  liveFrom_ = liveFrom < liveTo ? liveFrom : 0;
  liveTo_ = liveFrom < liveTo ? liveTo : 0;
}

// Gives a rough height for a row without a widget, enough to place it and size the scroll range
// until relayout() measures it. At 400 px and 8 px a character, a user message of 100 Latin
// characters has 42 columns, so 3 lines, and with lines of 20 px gets 84.
int TranscriptView::estimate(const ChatRowValue& value, int width) const {
  const double columns = width / charWidth_;
  const ChatItem* item = value.segment.item();
  if (item == nullptr) return lineHeight_;
  if (item->card() != nullptr) return 2 * lineHeight_ + 26;  // a card's header and folded output, padded
  if (const auto* user = std::get_if<ChatItem::User>(&item->kind)) {
    return estimatedLines(user->text, columns - 8) * lineHeight_ + 24;
  }
  if (const auto* answer = std::get_if<ChatItem::Answer>(&item->kind)) {
    return estimatedLines(answer->text, columns - 5) * lineHeight_ + 2;
  }
  if (const auto* thinking = std::get_if<ChatItem::Thinking>(&item->kind)) {
    // find() is used so that estimating a row adds no entry to flags_; a row without one counts as
    // closed unless the expand-all switch is on.
    const auto flags = flags_.find(item->id);
    const bool open = value.row.detailsExpanded || (flags != flags_.end() && flags->second.open);
    return lineHeight_ + 8 + (open ? estimatedLines(thinking->text, columns) * lineHeight_ : 0);
  }
  if (std::holds_alternative<ChatItem::Image>(item->kind)) return ChatImageView::kBox.height() + ChatImageView::kSpacing + lineHeight_;
  if (const auto* notice = std::get_if<ChatItem::Notice>(&item->kind)) {
    return estimatedLines(notice->text, columns * 1.2) * lineHeight_;
  }
  return lineHeight_;
}

int TranscriptView::rowWidth() const {
  return std::max(1, std::min(viewport()->width(), kMaxWidth) - 2 * kInset);
}

int TranscriptView::rowLeft() const {
  // A viewport 300 px wider than kMaxWidth leaves 150 px on each side of the list, and the inset
  // comes on top of that.
  const int list = std::min(viewport()->width(), kMaxWidth);
  return (viewport()->width() - list) / 2 + kInset;
}

int TranscriptView::positions() {
  int y = kInset;
  if (earlierShown_) y += earlier_->sizeHint().height() + kSpacing;
  if (y != placedHead_) {
    placedHead_ = y;
    placedFrom_ = 0;
  }
  // Only the rows from the first one whose height changed (or that is new) move.
  tops_.resize(slots_.size());
  std::size_t i = std::min(placedFrom_, slots_.size());
  // Tops before placedFrom_ are taken as valid, so code that changes a slot's height must lower
  // placedFrom_ to that slot or further; otherwise the rows after it would keep their old places.
  if (i > 0) y = tops_[i - 1] + slots_[i - 1].height + kSpacing;
  for (; i < slots_.size(); ++i) {
    tops_[i] = y;
    y += slots_[i].height + kSpacing;
  }
  placedFrom_ = slots_.size();
  // The last row's own bottom is used because y already includes a gap after it.
  return (slots_.empty() ? y : tops_.back() + slots_.back().height) + kInset;
}

std::optional<TranscriptView::Anchor> TranscriptView::anchor() const {
  // After the rows have changed and before positions() has run, tops_ can differ in length from
  // slots_, and no place can be read from it.
  if (slots_.empty() || tops_.size() != slots_.size()) return std::nullopt;
  const int value = verticalScrollBar()->value();
  // The first row whose bottom lies below the visible area's top.
  auto it = std::upper_bound(tops_.begin(), tops_.end(), value);
  std::size_t i = it == tops_.begin() ? 0 : static_cast<std::size_t>(it - tops_.begin()) - 1;
  // With tops 10 and 60, a first row 40 high and the bar at 55, the search finds row 0, whose
  // bottom at 50 is already past, so row 1 is taken with offset -5. restore() then brings back the
  // same 5 px of gap above it.
  if (tops_[i] + slots_[i].height <= value && i + 1 < slots_.size()) ++i;
  return Anchor{slots_[i].value.id(), value - tops_[i]};
}

void TranscriptView::restore(const Anchor& anchor) {
  const auto found = index_.find(anchor.id);
  // The remembered row may have left the list; the bar then stays where it is.
  if (found == index_.end()) return;
  verticalScrollBar()->setValue(tops_[found->second] + anchor.offset);
}

void TranscriptView::relayout() {
  // Resizing the canvas and moving the bar send signals that lead back here through scrolled();
  // the flag keeps one layout from starting inside another.
  if (laying_) return;
  laying_ = true;
  const int width = rowWidth();
  if (width != lastViewWidth_) {
    // Text wraps differently at another width, so all measurements lapse. The old heights serve as
    // estimates until a row comes near and is measured.
    for (Slot& slot : slots_) slot.measuredWidth = -1;
    lastViewWidth_ = width;
  }
  QScrollBar* bar = verticalScrollBar();
  // At the very end while following, the view stays at the end; otherwise the first visible row stays put.
  const bool stick = pendingEnd_ || (follow_.atBottom && bar->value() >= bar->maximum() && !pendingTop_);
  std::optional<Anchor> kept;
  if (pendingTop_) {
    kept = Anchor{*pendingTop_, 0};
  } else if (!stick) {
    kept = anchor();
  }
  const int view = viewport()->height();
  // Measuring can change heights, move rows and bring others near, so the pass repeats until
  // nothing moves, four times at most.
  for (int pass = 0; pass < 4; ++pass) {
    const int total = positions();
    // The canvas is resized first, since its height sets the range within which the bar can then
    // be moved.
    canvas_->resize(viewport()->width(), total);
    if (stick) {
      scrollToEnd();
    } else if (kept) {
      restore(*kept);
    }
    // Rows within a screen above and below the visible area are widgets, measured at this width. Those that
    // left go first, so that the rows coming near can show in their widgets.
    const int from = bar->value() - view;
    const int to = bar->value() + 2 * view;
    // Rows' tops and bottoms both grow down the list: the near ones are found by halving.
    const auto first = [&](auto&& past) {
      // Counts the leading rows for which past holds; it has to hold for a run at the start and
      // fail from there on.
      std::size_t lo = 0;
      std::size_t hi = slots_.size();
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (past(mid)) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      return lo;
    };
    const std::size_t nearFrom = first([&](std::size_t i) { return tops_[i] + slots_[i].height < from; });
    const std::size_t nearTo = std::max(nearFrom, first([&](std::size_t i) { return tops_[i] <= to; }));
    // Widgets that leave are handed to the rows that come near as they are, still shown; those left over are
    // parked once the layout is done.
    handing_ = true;
    // No slot outside the live range has a widget, so a long list costs no more here than the rows
    // near the view.
    for (std::size_t i = liveFrom_; i < std::min(liveTo_, slots_.size()); ++i) {
      if (i < nearFrom || i >= nearTo) release(slots_[i]);
    }
    handing_ = false;
    liveFrom_ = nearFrom;
    liveTo_ = nearTo;
    bool moved = false;
    for (std::size_t i = nearFrom; i < nearTo; ++i) {
      Slot& slot = slots_[i];
      realize(i);
      // A row is measured once for a width and value; if the estimate was off, placing resumes
      // from this row in the next pass.
      if (slot.measuredWidth != width) {
        const int measured = slot.widget->rowHeight(width);
        slot.measuredWidth = width;
        if (measured != slot.height) {
          slot.height = measured;
          placedFrom_ = std::min(placedFrom_, i);
          moved = true;
        }
      }
    }
    if (!moved) break;
  }
  parkLeaving();
  const int left = rowLeft();
  for (std::size_t i = liveFrom_; i < liveTo_; ++i) {
    if (ChatRow* row = slots_[i].widget) row->setGeometry(left, tops_[i], width, slots_[i].height);
  }
  if (earlierShown_) earlier_->setGeometry(left, kInset, width, earlier_->sizeHint().height());
  // While the view is hidden the request to open at the end stays, until a layout finds the view
  // visible.
  if (isVisible()) pendingEnd_ = false;
  pendingTop_.reset();
  laying_ = false;
  placeOverlays();
  updateJump();
}

void TranscriptView::realize(std::size_t index) {
  Slot& slot = slots_[index];
  if (slot.widget != nullptr) return;
  // The entry is made on first use and stays when the widget is parked, so a row scrolled away and
  // back keeps its folds.
  RowFlags& flags = flags_[slot.value.id()];
  // Placed before it takes its value, the row lays out its text once, at its width.
  const QRect place(rowLeft(), index < tops_.size() ? tops_[index] : 0, rowWidth(), std::max(1, slot.height));
  const std::size_t kind = chatRowKind(slot.value);
  std::vector<ChatRow*>& leaving = leaving_[kind];
  std::vector<ChatRow*>& spare = parked_[kind];
  // A row leaving in this same pass is the first choice, as it is still shown; then a parked one.
  // A new widget is built only when neither list has one of this kind.
  if (!leaving.empty()) {
    slot.widget = leaving.back();
    leaving.pop_back();
    showParkedChatRow(slot.widget, slot.value, flags, place);
    ++reused_;
  } else if (spare.empty()) {
    slot.widget = makeShownChatRow(slot.value, *services_, flags, canvas_, place);
    ++built_;
  } else {
    slot.widget = spare.back();
    spare.pop_back();
    showParkedChatRow(slot.widget, slot.value, flags, place);
    ++reused_;
  }
  // A row's height follows from its value, its flags and the width, except a block's, whose live lines come
  // from outside: a row measured at this width since its value last changed is not measured again.
  if (slot.value.segment.item() == nullptr) slot.measuredWidth = -1;
  // The handler captures the row and not its index, which shifts when rows are added before it.
  // release() cuts the connection, so a reused widget isn't connected twice.
  connect(slot.widget, &ChatRow::heightChanged, this, [this, row = slot.widget] { rowResized(row); });
}

void TranscriptView::release(Slot& slot) {
  ChatRow* row = slot.widget;
  if (row == nullptr) return;
  slot.widget = nullptr;
  row->disconnect(this);
  // The row whose height change is being laid out is still inside its own signal: it goes once that ends.
  if (row == resizing_) {
    row->hide();
    row->deleteLater();
    return;
  }
  // A row that holds the focus is parked at once: hiding it moves the focus on, as leaving the view should.
  if (handing_ && !row->isAncestorOf(QApplication::focusWidget())) {
    leaving_[chatRowKind(slot.value)].push_back(row);
    return;
  }
  park(row, chatRowKind(slot.value));
}

void TranscriptView::park(ChatRow* row, std::size_t kind) {
  std::vector<ChatRow*>& spare = parked_[kind];
  // Up to kParkedPerKind spare rows are kept for each kind and the rest are deleted, which bounds
  // what a long scroll leaves behind.
  if (spare.size() < kParkedPerKind) {
    row->park();
    spare.push_back(row);
    return;
  }
  delete row;
}

void TranscriptView::parkLeaving() {
  for (auto& [kind, rows] : leaving_) {
    // Emptying the lists here means that widgets wait in leaving_ no longer than one relayout().
    for (ChatRow* row : rows) park(row, kind);
    rows.clear();
  }
}

void TranscriptView::dropParked() {
  for (auto& [kind, rows] : parked_) {
    for (ChatRow* row : rows) delete row;
  }
  parked_.clear();
}

void TranscriptView::rowResized(ChatRow* row) {
  for (std::size_t i = liveFrom_; i < liveTo_; ++i) {
    // The mark makes relayout() measure the row again. During a running layout relayout() returns
    // at once, and the mark stays until the row is next looked at.
    if (slots_[i].widget == row) slots_[i].measuredWidth = -1;
  }
  // release() compares with resizing_ to put off deleting the row whose signal is still being
  // handled.
  resizing_ = row;
  relayout();
  resizing_ = nullptr;
}

void TranscriptView::scrolled(bool rangeChanged) {
  QScrollBar* bar = verticalScrollBar();
  // Content can still grow after a scroll to the end; while pendingEnd_ holds, a new range moves
  // the bar to its new end.
  if (rangeChanged && pendingEnd_) bar->setValue(bar->maximum());
  // follow_ takes the content's top relative to the view, so a bar at 300 gives -300. It is told
  // before relayout(), which reads follow_.atBottom to decide whether to stick to the end.
  const double top = -static_cast<double>(bar->value());
  follow_.moved(lastTop_, top, canvas_->height(), viewport()->height());
  lastTop_ = top;
  if (!laying_) relayout();
  updateJump();
}

void TranscriptView::scrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

void TranscriptView::jumpToEnd() {
  // follow_ learns of the jump first, because moving the bar runs scrolled(), and with it
  // relayout(), before scrollToEnd() returns.
  follow_.jumped();
  scrollToEnd();
  updateJump();
}

void TranscriptView::showEarlier() {
  if (slots_.empty()) return;
  const std::int64_t remembered = slots_.front().value.id();
  // Set before turnsChanged, so a present() called from that signal already lays out with this row
  // on top. That layout clears pendingTop_, which is why the timer below sets it again.
  pendingTop_ = remembered;
  shownTurns_ += static_cast<std::int64_t>(chat_window::stepTurns);
  emit turnsChanged();
  // Once the longer list is laid out (rows measured on the way), the remembered row goes to the top again.
  QTimer::singleShot(0, this, [this, remembered] {
    // The list may have changed before the timer fires; a row that is gone has no place to go back
    // to.
    if (!index_.contains(remembered)) return;
    pendingTop_ = remembered;
    relayout();
  });
}

void TranscriptView::setOverlay(QWidget* overlay) {
  // The view owns its overlay and deletes the one it replaces, so passing the same pointer again
  // must do nothing. A null pointer removes the overlay.
  if (overlay == overlay_) return;
  delete overlay_;
  overlay_ = overlay;
  if (overlay_ != nullptr) {
    overlay_->setParent(this);
    overlay_->show();
  }
  placeOverlays();
}

void TranscriptView::placeOverlays() {
  const QRect area = viewport()->geometry();
  if (overlay_ != nullptr) {
    QSize size = overlay_->sizeHint().boundedTo(area.size());
    if (overlay_->hasHeightForWidth()) size.setHeight(std::min(area.height(), overlay_->heightForWidth(size.width())));
    // The center() of a 400 px wide area starting at 0 is 199, so an overlay of 100 starts at 199
    // - 50 + 1 = 150, with 150 px on both sides.
    overlay_->setGeometry(QRect(QPoint(area.center().x() - size.width() / 2 + 1, area.center().y() - size.height() / 2 + 1),
                                size));
    overlay_->raise();
  }
  const QSize jump = jump_->sizeHint();
  // bottom() is the last pixel row inside the area, so 1 is added to reach its lower edge before
  // the distance and the height come off.
  jump_->setGeometry(area.center().x() - jump.width() / 2 + 1, area.bottom() + 1 - kJumpAbove - jump.height(),
                     jump.width(), jump.height());
  jump_->raise();
}

void TranscriptView::updateJump() {
  const auto label = follow_.button();
  if (!label) {
    jump_->hide();
    return;
  }
  // A new label changes the capsule's width, so it is centred again; scrolling calls this often,
  // and an equal label skips that work.
  if (jump_->text() != q(*label)) {
    jump_->setText(q(*label));
    placeOverlays();
  }
  jump_->show();
  jump_->raise();
}

void TranscriptView::dropAll() {
  // Widgets are released before the slots and flags go, so the next session can reuse the parked
  // ones. Clearing flags_ below drops the old session's folds.
  for (Slot& slot : slots_) release(slot);
  liveFrom_ = 0;
  liveTo_ = 0;
  slots_.clear();
  tops_.clear();
  placedFrom_ = 0;
  userTurns_.clear();
  index_.clear();
  flags_.clear();
  spans_.clear();
  itemCount_ = 0;
  std::vector<ChatItem>().swap(items_);
  itemsKept_ = false;
  start_ = 0;
}

void TranscriptView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  relayout();
}

// The visible area may change size without the view itself (a scroll bar coming or going).
bool TranscriptView::viewportEvent(QEvent* event) {
  const bool handled = QScrollArea::viewportEvent(event);
  if (event->type() == QEvent::Resize && !laying_) relayout();
  return handled;
}

std::vector<std::int64_t> TranscriptView::rowIds() const {
  std::vector<std::int64_t> ids;
  ids.reserve(slots_.size());
  for (const Slot& slot : slots_) ids.push_back(slot.value.id());
  return ids;
}

ChatRow* TranscriptView::rowWidget(std::int64_t id) const {
  const auto found = index_.find(id);
  // Null stands for an unknown id as well as for a row too far from the visible area to have a
  // widget.
  return found == index_.end() ? nullptr : slots_[found->second].widget;
}

const ChatRowValue* TranscriptView::rowValue(std::int64_t id) const {
  const auto found = index_.find(id);
  return found == index_.end() ? nullptr : &slots_[found->second].value;
}

std::optional<int> TranscriptView::rowTop(std::int64_t id) const {
  const auto found = index_.find(id);
  // A row added since the last layout may have no top yet.
  if (found == index_.end() || found->second >= tops_.size()) return std::nullopt;
  return tops_[found->second];
}

int TranscriptView::contentHeight() const { return canvas_->height(); }

std::size_t TranscriptView::widgetCount() const {
  return static_cast<std::size_t>(std::ranges::count_if(slots_, [](const Slot& s) { return s.widget != nullptr; }));
}

}  // namespace quv::app
