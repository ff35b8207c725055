// The reference of the first-frame benchmark: a bare Qt Widgets window at the main window's minimum size.
// Once its first paint has been done and flushed (the app's own first-frame end, see first_paint.h) it writes
// "timing: bare.first_paint <ms>" (from the process start, read the way the app's own launch timers read it)
// to the file named by its one argument, then quits.
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <fstream>

#include "app/controls/first_paint.h"
#include "core/workspace/timing.h"

namespace {

class BareWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), palette().window()); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string out = argv[1];
  quv::Timing timing(true, {}, [out](const std::string& line) { std::ofstream(out) << line << '\n'; });
  timing.beginAtProcessStart("bare.first_paint");
  QApplication application(argc, argv);
  BareWindow window;
  window.resize(820, 520);
  quv::app::afterFirstPaint(window, [&timing] {
    timing.end("bare.first_paint");
    QApplication::quit();
  });
  window.show();
  return QApplication::exec();
}
