// The reference of the first-frame benchmark: a bare Qt Widgets window at the main window's minimum size.
// At the end of its first paint it writes "timing: bare.first_paint <ms>" (from the process start, read the
// way the app's own launch timers read it) to the file named by its one argument, then quits.
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <fstream>

#include "core/workspace/timing.h"

namespace {

class BareWindow : public QWidget {
 public:
  BareWindow(quv::Timing& timing, std::string out) : timing_(timing), out_(std::move(out)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), palette().window());
    if (painted_) return;
    painted_ = true;
    timing_.arm("bare.first_paint");
    timing_.frame();
    QTimer::singleShot(0, qApp, &QApplication::quit);
  }

 private:
  quv::Timing& timing_;
  std::string out_;
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string out = argv[1];
  quv::Timing timing(true, {}, [out](const std::string& line) { std::ofstream(out) << line << '\n'; });
  timing.beginAtProcessStart("bare.first_paint");
  QApplication application(argc, argv);
  BareWindow window(timing, out);
  window.resize(820, 520);
  window.show();
  return QApplication::exec();
}
