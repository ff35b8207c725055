// Window placement on the desktop's screens: a window is kept inside the available area of a screen (one
// larger than that area stands at its top-left, so its title bar stays reachable), a window with no place of
// its own is centred on the window it belongs to, and the places the user gave the app's windows are kept in
// the preferences and given back at the next launch, only onto a screen that still exists.
#pragma once

#include <QtCore/QMargins>
#include <QtCore/QRect>

#include <optional>
#include <string_view>

class QScreen;
class QWidget;

namespace quv::app {

class Preferences;

namespace window_placement {

// `frame` moved, its size kept, to lie inside `available`; on an axis where it is larger, it starts where the
// area starts.
QRect fitted(QRect frame, const QRect& available);
// A frame of `size` centred on `over`, fitted into `available`.
QRect centred(QSize size, const QRect& over, const QRect& available);
// The screen whose available area holds the centre of `frame`; none when no screen does.
QScreen* screenHolding(const QRect& frame);
// The screen `window` is on, else the primary screen.
QScreen* screenOf(const QWidget& window);

// The geometry kept under `key` ({"x", "y", "width", "height"}, whole pixels); none when absent or malformed.
std::optional<QRect> kept(const Preferences& preferences, std::string_view key);
void keep(Preferences& preferences, std::string_view key, const QRect& geometry);

// How far the window's frame reaches beyond its own geometry on each side, once the platform tells (the
// window is made there first).
QMargins frameMargins(QWidget& window);
// The geometry of `window` worth keeping: its normal geometry while maximised or full screen.
QRect keptGeometryOf(const QWidget& window);
// Puts `window` where `key` keeps it when a screen still holds that place, fitted into that screen (with
// `resize`, also at the kept size, no larger than the screen's area). False when nothing was restored.
bool restore(QWidget& window, const Preferences& preferences, std::string_view key, bool resize);
// Centres `window` (at its current size) on `owner`, inside the available area of the owner's screen; with no
// owner, on the primary screen.
void centreOn(QWidget& window, const QWidget* owner);

}  // namespace window_placement
}  // namespace quv::app
