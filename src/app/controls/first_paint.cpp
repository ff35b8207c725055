#include "app/controls/first_paint.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

namespace quv::app {
namespace {

// An application-wide filter while it waits: a window's paint events go to whichever of its widgets is dirty,
// and the top-level itself gets none when opaque children cover it.
class FirstPaintWatch : public QObject {
 public:
  FirstPaintWatch(QWidget& window, std::function<void()> done) : QObject(&window), window_(window), done_(std::move(done)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType() || painted_) return false;
    if (static_cast<QWidget*>(watched)->window() != &window_) return false;
    painted_ = true;
    QCoreApplication::instance()->removeEventFilter(this);
    // Queued: the painting pass, and the flush at its end, are still under way.
    QMetaObject::invokeMethod(
        this,
        [this] {
          const std::function<void()> done = std::move(done_);
          deleteLater();
          done();
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  QWidget& window_;
  std::function<void()> done_;
  bool painted_ = false;
};

}  // namespace

void afterFirstPaint(QWidget& window, std::function<void()> done) { new FirstPaintWatch(window, std::move(done)); }

}  // namespace quv::app
