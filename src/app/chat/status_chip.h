// StatusChip: a small clickable label of the status bar (an optional icon, the title and a small chevron on a
// rounded fill) with a tooltip, a tint and one action; the whole rectangle takes clicks. GoalStatusChip is
// such a chip showing the selected session's goal badge, ticking once a second while an active goal's run is
// live, and hidden when the goal has no badge.
#pragma once

#include <QtWidgets/QAbstractButton>

#include <functional>
#include <optional>
#include <string>

#include "app/model/runtime/main_timers.h"
#include "app/platform/view_env.h"
#include "engine/base/clock.h"
#include "engine/goals/goal_record.h"

namespace quv::app {

class StatusChip : public QAbstractButton {
  Q_OBJECT
 public:
  explicit StatusChip(const ViewEnv& view, QWidget* parent = nullptr);

  // The label, the symbol drawn before it (none: no icon), the tooltip and the foreground of all three.
  void set(const QString& title, std::optional<std::string> icon, const QString& help, const ColorPair& tint);
  const QString& title() const { return title_; }
  const std::optional<std::string>& icon() const { return icon_; }
  const ColorPair& tint() const { return tint_; }
  bool hovered() const { return hover_; }
  // The title as drawn: cut with "…" where the chip is narrower than it asks.
  QString shownTitle() const;
  // Run on a click.
  std::function<void()> action;

  // Where the icon, the title and the chevron are drawn in a chip of the current size.
  struct Parts {
    QRect icon;  // empty without an icon
    QRect title;
    QRect chevron;
  };
  Parts parts() const;

  QSize sizeHint() const override;
  // Room for the padding, the icon, "…" and the chevron: a row that runs out of room cuts the title.
  QSize minimumSizeHint() const override;

  static constexpr int padX = 5;
  static constexpr int padY = 1;
  static constexpr int gap = 3;
  static constexpr int chevronSide = 7;
  static constexpr qreal radius = 4;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  int iconSide() const;
  int widthFor(int titleWidth) const;

  const ViewEnv& view_;
  // The icon and chevron as last drawn, drawn again only when their size, colour or scale changes.
  QString glyphKey_;
  QPixmap iconGlyph_;
  QPixmap chevronGlyph_;
  QString title_;
  std::optional<std::string> icon_;
  ColorPair tint_;
  bool hover_ = false;
};

class GoalStatusChip final : public StatusChip {
  Q_OBJECT
 public:
  // Ticks on `timers` (and reads their clock).
  GoalStatusChip(const ViewEnv& view, MainTimers& timers, QWidget* parent = nullptr);

  // An evaluation: the goal and the start of the live run (given only while the session runs). Draws the chip
  // for now, and starts the one-second timer only while the run is live and the goal active.
  void evaluate(std::optional<goals::GoalSnapshot> snap, std::optional<WallTime> runStart);
  // The chip's title at `now`; nothing when the goal has no badge.
  std::optional<std::string> chip(WallTime now) const;
  bool ticking() const { return timer_.active(); }

 private:
  void draw(WallTime now);

  MainTimers& timers_;
  std::optional<goals::GoalSnapshot> snap_;
  std::optional<WallTime> runStart_;
  MainTimer timer_;
};

}  // namespace quv::app
