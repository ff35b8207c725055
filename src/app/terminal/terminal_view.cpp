/*
 * Puts the terminal screen into a Qt scroll area. Process output enters through feed(), and the
 * screen calls back with damage, which is collected in dirtyRows_ and dirtyAll_ until a
 * single-shot timer lets flushFrame() request the repaints. Keys, input-method text, pastes and
 * reported mouse events go to the screen, whose answering bytes leave through the typed signal.
 * topLine_ and following_ decide which lines are shown, and updateScrollBar() keeps them in step
 * with the scroll bar.
 */
#include "app/terminal/terminal_view.h"

#include <QtGui/QClipboard>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

#include "app/platform/fonts.h"
#include "app/terminal/terminal_keys.h"

namespace quv::app {

namespace {

std::uint8_t modifierBits(Qt::KeyboardModifiers m) {
  std::uint8_t out = modNone;
  if (m & Qt::ShiftModifier) out |= modShift;
  if (m & Qt::AltModifier) out |= modAlt;
  if (m & Qt::ControlModifier) out |= modCtrl;
  return out;
}

// 0 stands for a button the screen has no number for; reportMouse() then sends only the position.
int buttonNumber(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
  }
}

}  // namespace

QFont TerminalView::terminalFont(const QString& family, int pixels) {
  QFont font;
  font.setFamilies(Fonts::fixedFamilies(family));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  // Qt refuses pixel sizes of zero or less. Kerning is switched off below because text has to keep
  // to a fixed grid.
  font.setPixelSize(std::max(1, pixels));
  font.setKerning(false);
  return font;
}

// The callbacks are set before anything can feed the screen. The widget gets its first size before
// the font is set, because setTerminalFont() derives the rows and columns from that size.
TerminalView::TerminalView(QWidget* parent) : QAbstractScrollArea(parent), screen_(24, 80), lines_(screen_) {
  sinceFrame_.start();
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // so the columns never change when scroll-back appears
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  // Qt no longer clears the viewport before a paint, so painting has to cover every pixel of the
  // area it updates.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setCursor(Qt::IBeamCursor);
  // Without tracking, Qt sends moves only while a button is held, and a program that asked for
  // MouseReporting::moves would miss the rest.
  viewport()->setMouseTracking(true);

  TerminalScreen::Events events;
  // The view of the bytes is copied into a QByteArray, so receivers of the signal do not depend on
  // the screen's buffer.
  events.output = [this](std::string_view bytes) {
    emit typed(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  };
  events.damaged = [this](const ScreenDamage& damage) { damaged(damage); };
  events.titleChanged = [this](const std::string& title) { emit titleChanged(QString::fromStdString(title)); };
  events.bell = [this] { emit bell(); };
  screen_.setEvents(std::move(events));

  frameTimer_.setSingleShot(true);
  connect(&frameTimer_, &QTimer::timeout, this, &TerminalView::flushFrame);
  blinkTimer_.setInterval(blinkMilliseconds);
  connect(&blinkTimer_, &QTimer::timeout, this, [this] {
    blinkOn_ = !blinkOn_;
    repaintCursor();
  });
  // Changes made by updateScrollBar() are skipped through settingScroll_; what remains is
  // scrolling by the user or by the mouse handlers. With a maximum of 200, value 150 stops
  // following the output and value 200 starts it again.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (settingScroll_) return;
    topLine_ = lines_.first() + value;
    following_ = value >= verticalScrollBar()->maximum();
    viewport()->update();
  });

  colors_ = terminalColors(ColorScheme::light, palette());
  applyColors();
  resize(firstFrame);
  setTerminalFont(terminalFont({}, 12));
}

// The callbacks capture this, so they are dropped before the members are destroyed.
TerminalView::~TerminalView() { screen_.setEvents({}); }

void TerminalView::feed(std::string_view bytes) {
  screen_.feed(bytes);
  // A cursor that moved or hid without changing a cell still needs its rows painted.
  if (screen_.cursor() != paintedCursor_) scheduleFrame();
}

// A timer already running is left alone, so steady output cannot keep pushing the frame back. If 5
// ms have passed since the last frame, the wait is frameMilliseconds less 5; after a long pause it
// is 0, and the frame comes on the next pass of the event loop.
void TerminalView::scheduleFrame() {
  if (!frameTimer_.isActive())
    frameTimer_.start(static_cast<int>(std::max<qint64>(0, frameMilliseconds - sinceFrame_.elapsed())));
}

void TerminalView::sendText(std::string_view utf8) {
  screen_.text(utf8);
  scrollToBottom();
}

void TerminalView::paste(const QString& text) {
  // An empty clipboard sends nothing and leaves the scroll position alone.
  if (text.isEmpty()) return;
  screen_.paste(text.toUtf8().toStdString());
  scrollToBottom();
}

// The cell size comes from the regular font alone, and the bold and italic variants have to fit
// the same grid. The lower bound of 1 keeps the divisions by cell width and height valid.
void TerminalView::setTerminalFont(const QFont& font) {
  font_ = font;
  boldFont_ = font;
  boldFont_.setBold(true);
  italicFont_ = font;
  italicFont_.setItalic(true);
  boldItalicFont_ = boldFont_;
  boldItalicFont_.setItalic(true);
  const QFontMetricsF metrics(font_);
  cellWidth_ = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
  cellHeight_ = std::max<qreal>(1, std::ceil(metrics.height()));
  ascent_ = metrics.ascent();
  // Before the first layout the viewport has no size of its own: the widget's, less the scroll bar.
  const QSize viewportSize = testAttribute(Qt::WA_PendingResizeEvent) || !isVisible()
                                 ? QSize(width() - verticalScrollBar()->sizeHint().width(), height())
                                 : viewport()->size();
  fitToViewport(viewportSize);
  // fitToViewport() marks everything dirty only when the grid changes, but a new font needs a full
  // repaint even with the same rows and columns.
  dirtyAll_ = true;
  viewport()->update();
}

void TerminalView::setColors(const TerminalColors& colors) {
  // From here on, changes of scheme or widget palette no longer replace the colours.
  ownColors_ = true;
  colors_ = colors;
  applyColors();
}

// The address is kept and read again in changeEvent(), so the appearance object must outlive this
// view's use of it. The current scheme is applied at once, since the signal only tells of later
// changes.
void TerminalView::followAppearance(const Appearance& appearance) {
  appearance_ = &appearance;
  auto take = [this](ColorScheme scheme) {
    if (ownColors_) return;
    colors_ = terminalColors(scheme, palette());
    applyColors();
  };
  take(appearance.scheme());
  connect(&appearance, &Appearance::schemeChanged, this, take);
}

void TerminalView::applyColors() {
  screen_.setPalette(colors_.palette);
  dirtyAll_ = true;
  viewport()->update();
}

void TerminalView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange && !ownColors_) {
    // Until followAppearance() has been called there is no scheme to ask for, and the light one is
    // used.
    colors_ = terminalColors(appearance_ ? appearance_->scheme() : ColorScheme::light, palette());
    applyColors();
  }
  QAbstractScrollArea::changeEvent(event);
}

void TerminalView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  fitToViewport(viewport()->size());
}

// Only whole cells count: 805 pixels at a cell width of 10 give 80 columns, and the last 5 pixels
// belong to no cell.
void TerminalView::fitToViewport(QSize size) {
  const int columns = std::max(1, static_cast<int>(size.width() / cellWidth_));
  const int rowCount = std::max(1, static_cast<int>(size.height() / cellHeight_));
  if (columns != screen_.columns() || rowCount != screen_.rows()) {
    screen_.resize(rowCount, columns);
    dirtyAll_ = true;
    updateScrollBar();
    viewport()->update();
  }
  // The screen's own size is compared and announced, not the requested one, because resize()
  // clamps: a request for 1 column gives 2. Listeners hear of a size only when it differs from the
  // last one announced.
  if (screen_.columns() == lastColumns_ && screen_.rows() == lastRows_) return;
  lastColumns_ = screen_.columns();
  lastRows_ = screen_.rows();
  emit sizeChanged(lastColumns_, lastRows_);
}

// Only notes what changed and makes sure a frame is due, so many feeds between two frames cost one
// repaint. A different row count makes the old flags meaningless, hence the fresh list and the
// full repaint.
void TerminalView::damaged(const ScreenDamage& damage) {
  if (static_cast<int>(dirtyRows_.size()) != screen_.rows()) {
    dirtyRows_.assign(static_cast<std::size_t>(screen_.rows()), false);
    dirtyAll_ = true;
  }
  for (const RowDamage& row : damage.rows)
    if (row.row >= 0 && row.row < static_cast<int>(dirtyRows_.size())) dirtyRows_[static_cast<std::size_t>(row.row)] = true;
  // After a scroll, lines have moved to other rows, so marks for single rows are not enough.
  if (damage.scrolled) {
    updateScrollBar();
    dirtyAll_ = true;
  }
  scheduleFrame();
}

void TerminalView::flushFrame() {
  sinceFrame_.restart();
  const TerminalCursor cursor = screen_.cursor();
  // A cursor that was hidden and still is needs no repaint, wherever it went.
  const bool cursorMoved = cursor != paintedCursor_ && (cursor.visible || paintedCursor_.visible);
  if (cursorMoved) {
    // A cursor that has moved is shown at once instead of possibly arriving in the dark half of
    // its blink.
    blinkOn_ = true;
    restartBlink();
  }
  if (dirtyAll_) {
    viewport()->update();
  } else {
    // Screen rows are turned into viewport rows first, since the two differ while the user is
    // scrolled back; rows outside the viewport are skipped. With a cell height of 18, viewport row
    // 3 covers y 54 to 72.
    auto updateRow = [this](int screenRow) {
      const int row = viewportRow(lines_.screenTop() + screenRow);
      if (row >= 0 && row * cellHeight_ < viewport()->height())
        viewport()->update(QRectF(0, row * cellHeight_, viewport()->width(), cellHeight_).toAlignedRect());
    };
    for (std::size_t r = 0; r < dirtyRows_.size(); ++r)
      if (dirtyRows_[r]) updateRow(static_cast<int>(r));
    if (cursorMoved) {
      // The old row is repainted to erase the cursor there, the new one to draw it.
      updateRow(paintedCursor_.row);
      updateRow(cursor.row);
    }
  }
  std::fill(dirtyRows_.begin(), dirtyRows_.end(), false);
  dirtyAll_ = false;
}

void TerminalView::updateScrollBar() {
  // setRange() and setValue() both may emit valueChanged, whose handler would overwrite topLine_
  // and following_ with half-updated values. The flag has to cover both calls.
  settingScroll_ = true;
  QScrollBar* bar = verticalScrollBar();
  const int kept = static_cast<int>(screen_.scrollback().size());
  bar->setRange(0, kept);
  bar->setPageStep(screen_.rows());
  bar->setSingleStep(1);
  if (following_) {
    topLine_ = lines_.screenTop();
  } else {
    // The lines shown stay where they are while output pushes more into the scroll-back, until they leave it.
    topLine_ = std::clamp(topLine_, lines_.first(), lines_.screenTop());
  }
  bar->setValue(static_cast<int>(topLine_ - lines_.first()));
  settingScroll_ = false;
}

void TerminalView::scrollToBottom() {
  if (following_ && topLine_ == lines_.screenTop()) return;
  following_ = true;
  updateScrollBar();
  viewport()->update();
}

void TerminalView::scrollContentsBy(int, int) {}  // the value's handler repaints

void TerminalView::repaintCursor() {
  const TerminalCursor cursor = screen_.cursor();
  const int row = viewportRow(lines_.screenTop() + cursor.row);
  if (row < 0) return;
  viewport()->update(QRectF(0, row * cellHeight_, viewport()->width(), cellHeight_).toAlignedRect());
}

// Starting a running timer begins a new interval, so a key press or a move keeps the cursor lit
// for a full one. When blinking stops, the cursor is left on, or it could stay invisible.
void TerminalView::restartBlink() {
  if (hasFocus() && screen_.cursor().blink) {
    blinkTimer_.start();
  } else {
    blinkTimer_.stop();
    blinkOn_ = true;
  }
}

void TerminalView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  blinkOn_ = true;
  restartBlink();
  repaintCursor();
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  restartBlink();
  repaintCursor();
}

bool TerminalView::event(QEvent* event) {
  // Accepting the override makes Qt deliver the key as an ordinary key press instead of triggering
  // a shortcut of the application.
  if (event->type() == QEvent::ShortcutOverride && terminalClaimsShortcut(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QAbstractScrollArea::event(event);
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
  // Other bits, such as the keypad one, are masked out so that the exact comparison below holds.
  const Qt::KeyboardModifiers mods =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
      (event->key() == Qt::Key_C || event->key() == Qt::Key_V)) {
    if (event->key() == Qt::Key_C)
      copySelection();
    else
      paste(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
    event->accept();
    return;
  }
  // A key the terminal has no use for is ignored, so Qt offers it to the parent widget. It neither
  // scrolls the view nor restarts the blink.
  if (!sendKeyPress(screen_, *event)) {
    event->ignore();
    return;
  }
  event->accept();
  scrollToBottom();
  blinkOn_ = true;
  restartBlink();
}

// One event can both commit text and change the composition. Committed text goes to the process;
// the preedit text is only kept for display and never sent from here.
void TerminalView::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty()) sendText(event->commitString().toUtf8().toStdString());
  if (preedit_ != event->preeditString()) {
    preedit_ = event->preeditString();
    viewport()->update();
  }
  event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImFont: return font_;
    case Qt::ImCursorRectangle: {
      const TerminalCursor cursor = screen_.cursor();
      const QRectF cell = cellRect(viewportRow(lines_.screenTop() + cursor.row), cursor.column);
      // Cell rectangles are relative to the viewport, but the input method asks in the widget's
      // coordinates, hence the shift.
      return cell.translated(viewport()->pos()).toAlignedRect();
    }
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: return 0;
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection: return QString();
    case Qt::ImHints: return static_cast<int>(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    default: return QAbstractScrollArea::inputMethodQuery(query);
  }
}

QRectF TerminalView::cellRect(int row, int column, int width) const {
  // Each edge is multiplied out from the column, so a fractional width adds up no rounding error:
  // at 7.8 pixels, column 10 starts at 78.
  return QRectF(column * cellWidth_, row * cellHeight_, width * cellWidth_, cellHeight_);
}

// The position may lie outside the viewport during a drag, so the result is clamped to existing
// cells. floor() matters above the top edge: y = -5 at a height of 18 gives row -1, the line
// above, where a plain cast would give 0.
TerminalPoint TerminalView::cellAt(QPointF position) const {
  const int row = static_cast<int>(std::floor(position.y() / cellHeight_));
  const int column = std::clamp(static_cast<int>(std::floor(position.x() / cellWidth_)), 0, screen_.columns() - 1);
  const std::int64_t line = std::clamp<std::int64_t>(topLine_ + row, lines_.first(), lines_.end() - 1);
  return {line, column};
}

TerminalPoint TerminalView::boundaryAt(QPointF position) const {
  TerminalPoint point = cellAt(position);
  // Rounds to the nearest edge rather than down: at a width of 10, x = 14 gives boundary 1 and x =
  // 16 gives 2. The column count itself is allowed, as the boundary after the last cell.
  point.column = std::clamp(static_cast<int>(std::lround(position.x() / cellWidth_)), 0, screen_.columns());
  return point;
}

// Holding Shift keeps the mouse for the terminal's own selecting and scrolling even when the
// program asked for events.
bool TerminalView::reportsMouse(const QMouseEvent& event) const {
  return screen_.mouseReporting() != MouseReporting::none && !(event.modifiers() & Qt::ShiftModifier);
}

void TerminalView::reportMouse(const QMouseEvent& event, int button, bool pressed) {
  const TerminalPoint at = cellAt(event.position());
  // While scrolled back, the pointer can be over a line above the screen; the program then gets
  // row 0.
  const int row = std::clamp(static_cast<int>(at.line - lines_.screenTop()), 0, screen_.rows() - 1);
  const std::uint8_t mods = modifierBits(event.modifiers());
  // mouseButton() takes no position, so the move has to come first to tell the screen where the
  // button acts.
  screen_.mouseMove(row, at.column, mods);
  if (button > 0) screen_.mouseButton(button, pressed, mods);
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (reportsMouse(*event)) {
    reportMouse(*event, buttonNumber(event->button()), true);
    return;
  }
  if (event->button() == Qt::MiddleButton) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // The selection clipboard exists only on some platforms, such as X11; elsewhere the middle
    // button pastes nothing.
    if (clipboard->supportsSelection()) paste(clipboard->text(QClipboard::Selection));
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // Qt has no triple-click event: the third press arrives as an ordinary one. It counts as a
  // triple click when it follows a double click soon enough and close enough.
  const bool tripleClick = sinceDoubleClick_.isValid() &&
                           sinceDoubleClick_.elapsed() < QApplication::doubleClickInterval() &&
                           (event->position() - doubleClickAt_).manhattanLength() < QApplication::startDragDistance();
  // Cleared on each plain left press, so a fourth click starts a new cell selection instead of a
  // second triple click.
  sinceDoubleClick_.invalidate();
  if (tripleClick)
    selection_.start(cellAt(event->position()), TerminalSelection::Unit::line, lines_);
  else
    selection_.start(boundaryAt(event->position()), TerminalSelection::Unit::cell, lines_);
  selecting_ = true;
  viewport()->update();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (reportsMouse(*event)) {
    reportMouse(*event, buttonNumber(event->button()), true);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // The word is selected at once, and since selecting_ is set, dragging on extends the selection
  // word by word.
  selection_.start(cellAt(event->position()), TerminalSelection::Unit::word, lines_);
  selecting_ = true;
  sinceDoubleClick_.start();
  doubleClickAt_ = event->position();
  viewport()->update();
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
  if (reportsMouse(*event)) {
    const MouseReporting mode = screen_.mouseReporting();
    // Motion the program did not ask for is swallowed, not used for selecting.
    if (mode == MouseReporting::moves || (mode == MouseReporting::drags && event->buttons() != Qt::NoButton))
      reportMouse(*event, 0, false);
    return;
  }
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  // Dragging past the top or the bottom scrolls, a line a move.
  QScrollBar* bar = verticalScrollBar();
  if (event->position().y() < 0)
    bar->setValue(bar->value() - 1);
  else if (event->position().y() > viewport()->height())
    bar->setValue(bar->value() + 1);
  const QPointF at = event->position();
  // The scroll bar's handler has already moved topLine_ by now, so the point is looked up among
  // the lines newly shown. Cell selections take a boundary, word and line selections the cell
  // under the mouse, matching what start() was given.
  selection_.extend(selection_.unit() == TerminalSelection::Unit::cell ? boundaryAt(at) : cellAt(at), lines_);
  viewport()->update();
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
  if (reportsMouse(*event)) {
    reportMouse(*event, buttonNumber(event->button()), false);
    return;
  }
  if (event->button() != Qt::LeftButton || !selecting_) return;
  selecting_ = false;
  selectionChanged();
}

void TerminalView::selectionChanged() {
  viewport()->update();
  if (selection_.empty()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Where the platform has a selection clipboard, a finished selection goes there, ready for a
  // middle click; the ordinary clipboard is left to copySelection().
  if (clipboard->supportsSelection()) clipboard->setText(selectedText(), QClipboard::Selection);
}

QString TerminalView::selectedText() const { return QString::fromStdString(selection_.text(lines_)); }

void TerminalView::copySelection() {
  const QString text = selectedText();
  // With nothing selected, the clipboard keeps its content.
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void TerminalView::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 units for one notch of a common wheel, positive when turned away from the user.
  const int notches = event->angleDelta().y() / 120;
  if (notches == 0) return;
  if (screen_.mouseReporting() != MouseReporting::none && !(event->modifiers() & Qt::ShiftModifier)) {
    const TerminalPoint at = cellAt(event->position());
    const std::uint8_t mods = modifierBits(event->modifiers());
    screen_.mouseMove(std::clamp(static_cast<int>(at.line - lines_.screenTop()), 0, screen_.rows() - 1), at.column,
                      mods);
    // Each notch is sent as one press with no release: a delta of 240 gives two presses of button
    // 4, -360 three of button 5.
    for (int i = 0; i < std::abs(notches); ++i) screen_.mouseButton(notches > 0 ? 4 : 5, true, mods);
    event->accept();
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  // Turning the wheel up lowers the value, toward older lines. QScrollBar keeps the value in
  // range, and its handler does the repainting.
  bar->setValue(bar->value() - notches * wheelLines);
  event->accept();
}

}  // namespace quv::app
