// QuvRail: the 80 px column at the window's left edge: the mark (clipped to a circle) at the top and, while
// signed in, the sessions item (always active) and at the bottom the settings button. RailItemLabel: one item's icon in a capsule
// over its one-line title; its whole rectangle takes clicks.
#pragma once

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "app/platform/view_env.h"

namespace quv::app {

class RailItemLabel : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int fixedWidth = 80;

  RailItemLabel(const ViewEnv& view, std::string symbol, const QString& title, bool active,
                QWidget* parent = nullptr);
  bool active() const { return active_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  // The caption style, bold while active.
  QFont titleFont() const;

  const ViewEnv& view_;
  std::string symbol_;
  bool active_;
};

class QuvRail : public QWidget {
  Q_OBJECT
 public:
  static constexpr int fixedWidth = 80;

  explicit QuvRail(const ViewEnv& view, QWidget* parent = nullptr);
  void setSignedIn(bool signedIn);
  RailItemLabel* sessionsItem() const { return sessions_; }
  RailItemLabel* settingsButton() const { return settings_; }

 signals:
  void openSettings();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const ViewEnv& view_;
  RailItemLabel* sessions_;
  RailItemLabel* settings_;
};

}  // namespace quv::app
