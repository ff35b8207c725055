// The end of a window's first frame: `done` runs once, on the turn of the event loop after the first paint
// event of the top-level `window` or any widget in it. The painting pass that event belongs to has then ended
// and handed its backing store to the window system, which the toolkit does in the same pass, so the frame is
// on its way to the screen. The launch timers of the app and of its bare reference window both end here.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>

namespace quv::app {

// Watches `window` (a top-level widget) until its first paint; the watch goes with the window.
void afterFirstPaint(QWidget& window, std::function<void()> done);

}  // namespace quv::app
