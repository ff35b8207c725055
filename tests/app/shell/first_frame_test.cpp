#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace quv::test {
namespace {

// Notes whether any widget of the window has had a paint event.
class PaintSeen : public QObject {
 public:
  explicit PaintSeen(QWidget& window) : window_(window) { QCoreApplication::instance()->installEventFilter(this); }
  ~PaintSeen() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool painted = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == &window_) {
      painted = true;
    }
    return false;
  }

 private:
  QWidget& window_;
};

// The launch's work that the first frame need not wait for: nothing while the window is not shown, once
// after its first paint, and never again for the paints that follow.
TEST(FirstFrame, TheWorkAfterTheFirstFrameRunsOnceTheWindowHasBeenPainted) {
  int runs = 0;
  bool paintedFirst = false;
  PaintSeen* seen = nullptr;
  ShellRig rig({}, {}, std::nullopt, [&] {
    ++runs;
    paintedFirst = seen != nullptr && seen->painted;
  });
  PaintSeen watch(rig.app->window());
  seen = &watch;
  pumpTurns(5);
  EXPECT_EQ(runs, 0);

  rig.show();
  ASSERT_TRUE(pumpUntil([&] { return runs > 0; }));
  EXPECT_TRUE(paintedFirst);
  rig.app->window().repaint();
  rig.app->window().update();
  pumpTurns(5);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace quv::test
