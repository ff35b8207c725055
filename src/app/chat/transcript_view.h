// TranscriptView: the scrolling transcript of the chat column. Its content widget places the rows itself: 16 px
// in from every side, at most 720 px wide and centred, 10 px between rows. Rows are keyed by segment id and
// given a new value only when it changed; only the rows within a screen of the visible area are widgets, the
// others keep their measured (or, never drawn, estimated) height, and the first visible row stays where it is
// when heights above it change. A row widget that leaves that band shows, as it is, a row of its kind that comes
// near in the same layout; one left over is parked, a few per kind, for the next, rather than a widget being made
// for it. A row keeps its measured height while its value stays. The newest `shownTurns` user turns are drawn, with a button that unfolds 20
// more at a time and keeps the row the user was reading at the top; of the turns not drawn the view keeps only
// where their segments lie. While the user is at the end new output scrolls along (after the content has grown);
// scrolled up, a capsule offers the jump to the end.
#pragma once

#include <QtWidgets/QScrollArea>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "app/chat/chat_row.h"
#include "core/transcript/chat_follow.h"
#include "core/transcript/chat_item.h"
#include "core/workspace/timing.h"

class QPushButton;

namespace quv::app {

class QuvButton;

class TranscriptView : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kInset = 16;
  static constexpr int kMaxWidth = 720;  // the inset list's width at most
  static constexpr int kSpacing = 10;
  static constexpr int kJumpAbove = 10;  // the jump capsule above the area's bottom
  static constexpr std::size_t kParkedPerKind = 24;  // parked row widgets kept for each kind of row

  TranscriptView(ChatRowServices services, Timing& timing, QWidget* parent = nullptr);
  ~TranscriptView() override;

  // Shows the items (a new session: the first call, or `session` differing from the last call's). Given
  // `changedFrom`, the items before that index are the last call's, unchanged, and those from it on are taken
  // as changed; without it, the items are compared with the last call's.
  void present(std::span<const ChatItem> items, const std::map<std::int64_t, double>& thinkingSeconds,
               bool running, const ChatRowContext& row, const std::optional<std::string>& session,
               std::optional<std::size_t> changedFrom = std::nullopt);
  // The font and services changed (font, appearance): every row is built again.
  void rebuild(const ChatRowServices& services);
  // A widget laid over the centre of the visible area (nothing: none); the view owns it.
  void setOverlay(QWidget* overlay);
  QWidget* overlay() const { return overlay_; }

  std::int64_t shownTurns() const { return shownTurns_; }
  // The user turns the next present() of `session` draws: the first window for another session.
  std::int64_t turnsFor(const std::optional<std::string>& session) const;
  // Draws at most `turns` user turns of the session presented (those the model holds whole).
  void drawAtMost(std::int64_t turns) { shownTurns_ = std::min(shownTurns_, std::max<std::int64_t>(turns, 1)); }
  const ChatFollow& follow() const { return follow_; }
  // The show-earlier button; hidden when every turn is drawn.
  QuvButton* earlierButton() const { return earlier_; }
  QPushButton* jumpButton() const { return jump_; }

  // The drawn rows' ids in order, and a row's widget (none while it is far from view).
  std::vector<std::int64_t> rowIds() const;
  ChatRow* rowWidget(std::int64_t id) const;
  // A drawn row's value (none when the row is not drawn).
  const ChatRowValue* rowValue(std::int64_t id) const;
  // A row's top in the content (nothing when not drawn), and the content's height.
  std::optional<int> rowTop(std::int64_t id) const;
  int contentHeight() const;
  std::size_t widgetCount() const;
  // Rows given a new value in place, rows built, and parked rows that showed another row, since the view was made.
  std::size_t rowUpdates() const { return updates_; }
  std::size_t rowsBuilt() const { return built_; }
  std::size_t rowsReused() const { return reused_; }
  // Side-table entries (fold flags) held.
  std::size_t flagCount() const { return flags_.size(); }

  // Unfolds 20 more turns (as the button does).
  void showEarlier();
  // Goes to the end (as the jump capsule does).
  void jumpToEnd();

 signals:
  // The window of turns grew: the owner presents again.
  void turnsChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  struct Slot {
    ChatRowValue value;
    int height = 0;
    int measuredWidth = -1;  // the width the height was measured at; -1: an estimate
    ChatRow* widget = nullptr;
  };
  struct Anchor {
    std::int64_t id;
    int offset;  // the visible area's top below the row's top
  };

  // Brings the segments up to date with `items`: only those from the first changed item's block on are made
  // again. Gives the index of the first segment that may differ.
  std::size_t resegment(std::span<const ChatItem> items, bool running, bool whole,
                        std::optional<std::size_t> changedFrom);
  // Gives the rows from segment `start` on new values, made from `items`; the first `keep` rows are known to be
  // unchanged.
  void reconcile(std::span<const ChatItem> items, std::size_t start, std::size_t keep,
                 const std::map<std::int64_t, double>& seconds, const ChatRowContext& row);
  int estimate(const ChatRowValue& value, int width) const;
  int rowWidth() const;
  int rowLeft() const;
  // Positions every row from the heights, draws the rows near the view (measuring them) and keeps the anchor.
  void relayout();
  int positions();
  std::optional<Anchor> anchor() const;
  void restore(const Anchor& anchor);
  void realize(std::size_t index);
  void release(Slot& slot);
  void park(ChatRow* row, std::size_t kind);
  void parkLeaving();
  void dropParked();
  void rowResized(ChatRow* row);
  void scrolled(bool rangeChanged);
  void placeOverlays();
  void updateJump();
  void scrollToEnd();
  void dropAll();

  std::optional<ChatRowServices> services_;
  Timing& timing_;
  QWidget* canvas_;
  QuvButton* earlier_;
  QPushButton* jump_;
  QWidget* overlay_ = nullptr;

  // Where every segment of the transcript lies in its items, and the count of items they were made from. Only
  // the drawn rows hold their segment's values; the transcript itself is not copied.
  std::vector<chat_display::SegmentSpan> spans_;
  std::vector<std::size_t> userTurns_;  // the segments that begin user turns
  std::size_t itemCount_ = 0;
  // A copy of those items, to compare the next call's with: kept only while calls come without a change mark.
  std::vector<ChatItem> items_;
  bool itemsKept_ = false;
  bool running_ = false;
  std::size_t start_ = 0;  // the first drawn segment
  ChatRowContext row_;

  std::vector<Slot> slots_;
  // Every row with a widget is in [liveFrom_, liveTo_): the rows near the view at the last layout.
  std::size_t liveFrom_ = 0;
  std::size_t liveTo_ = 0;
  std::vector<int> tops_;
  std::size_t placedFrom_ = 0;  // tops_ hold for the rows before this one
  int placedHead_ = -1;         // the first row's top they were placed from
  std::unordered_map<std::int64_t, std::size_t> index_;
  std::unordered_map<std::int64_t, RowFlags> flags_;
  std::unordered_map<std::size_t, std::vector<ChatRow*>> parked_;  // by chatRowKind
  // Widgets that left the view during a layout, still shown, by kind: the rows coming near take them first.
  std::unordered_map<std::size_t, std::vector<ChatRow*>> leaving_;
  bool handing_ = false;  // releases go to leaving_
  std::optional<ChatItem> lastItem_;
  std::optional<std::string> session_;
  bool presented_ = false;
  std::int64_t shownTurns_;
  std::size_t hidden_ = 0;
  bool earlierShown_ = false;

  ChatFollow follow_;
  std::optional<double> lastTop_;
  bool pendingEnd_ = false;
  std::optional<std::int64_t> pendingTop_;
  bool laying_ = false;
  int lastViewWidth_ = -1;
  std::size_t updates_ = 0;
  std::size_t built_ = 0;
  std::size_t reused_ = 0;
  ChatRow* resizing_ = nullptr;  // the row whose height change is being laid out
  double charWidth_ = 7;
  int lineHeight_ = 16;
};

}  // namespace quv::app
