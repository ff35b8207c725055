/*
 * Computes where windows go and stores or restores their places. Two rectangles are in play: a
 * window's own geometry, which is what the preferences hold, and the larger frame around it, which
 * is what must fit on the screen. restore() and centreOn() therefore add the margins from
 * frameMargins() before fitting. The arithmetic in fitted() and centred() touches no window.
 */
#include "app/controls/window_placement.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

#include "app/model/runtime/preferences.h"

namespace quv::app::window_placement {
namespace {

// The start of a span of `length` inside [start, start + room): clamped, or `start` when it does not fit.
int fittedStart(int wanted, int length, int start, int room) {
  // In a room of 1000 from 0, a length of 300 wanted at 900 starts at 700, and one wanted at -50
  // starts at 0. Returning early for a length beyond the room also keeps clamp's upper bound from
  // falling below its lower one, which is undefined behaviour.
  if (length >= room) return start;
  return std::clamp(wanted, start, start + room - length);
}

std::optional<int> wholeNumber(const JSONObject& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return std::nullopt;
  const double* number = found->second.asNumber();
  // Checked before the rounding and the cast, so that the result fits an int; NaN and the
  // infinities are refused as well.
  if (number == nullptr || !std::isfinite(*number) || std::abs(*number) > 1e6) return std::nullopt;
  return static_cast<int>(std::lround(*number));
}

}  // namespace

QRect fitted(QRect frame, const QRect& available) {
  frame.moveTo(fittedStart(frame.x(), frame.width(), available.x(), available.width()),
               fittedStart(frame.y(), frame.height(), available.y(), available.height()));
  return frame;
}

QRect centred(QSize size, const QRect& over, const QRect& available) {
  QRect frame(QPoint(), size);
  frame.moveCenter(over.center());
  return fitted(frame, available);
}

QScreen* screenHolding(const QRect& frame) {
  for (QScreen* screen : QGuiApplication::screens()) {
    // The available area leaves out space such as a task bar, so a centre lying there finds no
    // screen.
    if (screen->availableGeometry().contains(frame.center())) return screen;
  }
  return nullptr;
}

QScreen* screenOf(const QWidget& window) {
  if (QScreen* screen = window.screen()) return screen;
  return QGuiApplication::primaryScreen();
}

std::optional<QRect> kept(const Preferences& preferences, std::string_view key) {
  const auto value = preferences.value(key);
  if (!value || !value->asObject()) return std::nullopt;
  const JSONObject& object = *value->asObject();
  const auto x = wholeNumber(object, "x"), y = wholeNumber(object, "y");
  const auto width = wholeNumber(object, "width"), height = wholeNumber(object, "height");
  // Negative x and y are allowed, as a screen may lie left of or above the primary one.
  if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  return QRect(*x, *y, *width, *height);
}

void keep(Preferences& preferences, std::string_view key, const QRect& geometry) {
  // These names must match the ones kept() reads.
  preferences.setValue(key, JSONValue(JSONObject{{"x", geometry.x()},
                                                 {"y", geometry.y()},
                                                 {"width", geometry.width()},
                                                 {"height", geometry.height()}}));
}

QRect keptGeometryOf(const QWidget& window) {
  return window.isMaximized() || window.isFullScreen() ? window.normalGeometry() : window.geometry();
}

QMargins frameMargins(QWidget& window) {
  // The platform tells the frame once the window exists there.
  (void)window.winId();
  const QRect frame = window.frameGeometry(), inner = window.geometry();
  // An inner span of 100 to 899 in a frame of 92 to 907 gives 8 on each side. right() and bottom()
  // name the last pixel in both rectangles, so the differences come out exact.
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

bool restore(QWidget& window, const Preferences& preferences, std::string_view key, bool resize) {
  const std::optional<QRect> place = kept(preferences, key);
  if (!place) return false;
  // The kept geometry is the window's own; the frame around it is what must stay on the screen.
  const QMargins margins = frameMargins(window);
  // Without `resize` the window's current size counts, also for the centre that picks the screen.
  QRect inner(place->topLeft(), resize ? place->size() : window.size());
  QScreen* screen = screenHolding(inner.marginsAdded(margins));
  if (screen == nullptr) return false;
  const QRect available = screen->availableGeometry();
  if (resize) {
    const QSize room = available.marginsRemoved(margins).size();
    // The minimum is applied last and so wins over the room: a kept 1600x600 in a room of 1200x700
    // becomes 1200x600, but a minimum width of 1300 would make it 1300x600.
    inner.setSize(inner.size().boundedTo(room).expandedTo(window.minimumSize()));
  }
  // setGeometry takes the geometry without the frame, so the margins come off again after the
  // fitting.
  window.setGeometry(fitted(inner.marginsAdded(margins), available).marginsRemoved(margins));
  return true;
}

void centreOn(QWidget& window, const QWidget* owner) {
  QScreen* screen = owner != nullptr ? screenOf(*owner) : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // With no owner the window is centred on the available area itself.
  const QRect over = owner != nullptr ? owner->frameGeometry() : available;
  // A window's position is its frame's.
  const QSize frame = window.size().grownBy(frameMargins(window));
  window.move(centred(frame, over, available).topLeft());
}

}  // namespace quv::app::window_placement
