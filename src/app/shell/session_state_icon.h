// The glyph at the start of every session-list row: a speech bubble, empty for a closed session and filled in
// blue for an open one, with a badge over its bottom-right corner: a green dot (open, idle), a small spinner
// (running) or an amber dot (waiting for a tool approval). The list's delegate paints it with
// paintSessionStateIcon; SessionStateIcon is the same glyph as a small widget.
#pragma once

#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include "app/platform/appearance.h"
#include "app/platform/icons.h"
#include "core/workspace/open_sessions.h"

class QPainter;

namespace quv::app {

using RowState = open_sessions::RowState;

// Where the badge of a bubble drawn in `bubble` goes: a 7 px dot moved 3 right and 2 down from the bubble's
// bottom-right corner, or the 9 px spinner frame moved 3 right and 3 down.
QRectF sessionDotRect(const QRectF& bubble);
QRectF sessionSpinnerRect(const QRectF& bubble);

// Paints the glyph with the bubble in `bubble` (the badge reaches past its bottom-right corner); `spinnerStep`
// is SpinnerClock's step for a running session.
void paintSessionStateIcon(QPainter& painter, const QRectF& bubble, RowState state, ColorScheme scheme,
                           const Icons& icons, int spinnerStep);

class SessionStateIcon : public QWidget {
  Q_OBJECT
 public:
  // The glyph takes the widget's font size; the list gives it 18 px of width and 1 px of space above.
  SessionStateIcon(RowState state, const Appearance& appearance, const Icons& icons, QWidget* parent = nullptr);

  RowState state() const { return state_; }
  void setState(RowState state);
  // Where the bubble is drawn inside the widget.
  QRectF bubbleRect() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void followSpinner();

  RowState state_;
  const Appearance& appearance_;
  const Icons& icons_;
};

}  // namespace quv::app
