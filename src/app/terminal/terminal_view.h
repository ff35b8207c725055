// The terminal's painted view: a scroll area over a TerminalScreen that it owns. Output is fed in; key presses,
// input-method commits, pastes and mouse reports come out as the bytes to send to the program (`typed`, which
// also carries the screen's answers to the program's queries). It paints only the rows that changed, at most
// once a frame, keeps the scroll-back reachable with the wheel and the scroll bar, selects with the mouse and
// copies to the clipboard and the primary selection. Moving it to another parent keeps everything.
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractScrollArea>

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/terminal/terminal_colors.h"
#include "app/terminal/terminal_lines.h"
#include "app/terminal/terminal_screen.h"
#include "app/terminal/terminal_selection.h"

namespace quv::app {

class TerminalView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // The size of a new view, before any layout gives it another.
  static constexpr QSize firstFrame{480, 400};
  static constexpr int frameMilliseconds = 16;
  static constexpr int blinkMilliseconds = 530;
  static constexpr int wheelLines = 3;

  explicit TerminalView(QWidget* parent = nullptr);
  ~TerminalView() override;

  // The family at `pixels` pixels (one point is one pixel), with the Korean face behind it; the system's
  // fixed-pitch font when the family is empty or not installed.
  static QFont terminalFont(const QString& family, int pixels);

  // Output of the program.
  void feed(std::string_view bytes);
  void feedText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }
  // A line of the app's own, drawn grey (see TerminalScreen::feedOwnLine).
  void feedOwnLine(std::string_view text) { screen_.feedOwnLine(text); }

  int columns() const { return screen_.columns(); }
  int rows() const { return screen_.rows(); }
  TerminalScreen& screen() { return screen_; }
  const TerminalScreen& screen() const { return screen_; }

  void setTerminalFont(const QFont& font);
  const QFont& terminalFont() const { return font_; }
  QSizeF cellSize() const { return {cellWidth_, cellHeight_}; }
  // Text and background colours and the 16 indexed ones. Until this is called the view follows its palette and
  // the appearance given to followAppearance().
  void setColors(const TerminalColors& colors);
  const TerminalColors& colors() const { return colors_; }
  // Takes the indexed colours of the appearance's scheme now and whenever it changes.
  void followAppearance(const Appearance& appearance);

  // Sends `utf8` as if pasted (bracketed when the program asked), and returns to the bottom.
  void paste(const QString& text);
  // Sends `utf8` as if typed.
  void sendText(std::string_view utf8);
  void copySelection();
  QString selectedText() const;
  const TerminalSelection& selection() const { return selection_; }
  // Whether the view shows the newest lines (and keeps showing them as output comes).
  bool atBottom() const { return following_; }
  void scrollToBottom();
  // The first line shown, as the number TerminalLines gives it.
  std::int64_t topLine() const { return topLine_; }
  const QString& preedit() const { return preedit_; }

  QSize sizeHint() const override { return firstFrame; }
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 signals:
  void sizeChanged(int columns, int rows);
  void typed(const QByteArray& bytes);
  void bell();
  void titleChanged(const QString& title);

 protected:
  bool event(QEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab belongs to the program
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int, int) override;

 private:
  void damaged(const ScreenDamage& damage);
  void scheduleFrame();
  void flushFrame();
  void updateScrollBar();
  void fitToViewport(QSize viewport);
  void repaintCursor();
  void restartBlink();
  void applyColors();
  // Viewport rows of a line, and the line and cell of a viewport point.
  int viewportRow(std::int64_t line) const { return static_cast<int>(line - topLine_); }
  TerminalPoint cellAt(QPointF position) const;
  TerminalPoint boundaryAt(QPointF position) const;
  QRectF cellRect(int row, int column, int width = 1) const;
  bool reportsMouse(const QMouseEvent& event) const;
  void reportMouse(const QMouseEvent& event, int button, bool pressed);
  void selectionChanged();
  void paintRow(class QPainter& painter, int row, std::vector<TerminalCell>& cells);
  void paintCursor(QPainter& painter);

  TerminalScreen screen_;
  TerminalLines lines_;
  TerminalSelection selection_;
  QFont font_;
  QFont boldFont_;
  QFont italicFont_;
  QFont boldItalicFont_;
  qreal cellWidth_ = 8;
  qreal cellHeight_ = 16;
  qreal ascent_ = 12;
  TerminalColors colors_;
  bool ownColors_ = false;
  const Appearance* appearance_ = nullptr;

  std::int64_t topLine_ = 0;
  bool following_ = true;
  bool settingScroll_ = false;
  int lastColumns_ = 0;
  int lastRows_ = 0;

  // Rows of the screen to repaint at the next frame, and whether everything is.
  std::vector<bool> dirtyRows_;
  bool dirtyAll_ = false;
  QTimer frameTimer_;
  QElapsedTimer sinceFrame_;
  TerminalCursor paintedCursor_;

  QTimer blinkTimer_;
  bool blinkOn_ = true;
  QString preedit_;

  bool selecting_ = false;
  QElapsedTimer sinceDoubleClick_;
  QPointF doubleClickAt_;
  int mouseButtonsReported_ = 0;
};

}  // namespace quv::app
