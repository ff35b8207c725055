// The one timer that turns every small spinner of the app. A widget that shows a spinner holds the clock while
// the spinner is on screen and lets go when it is hidden; the timer runs only while someone holds it, and each
// tick advances the angle and repaints the holders.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <vector>

class QWidget;

namespace quv::app {

class SpinnerClock : public QObject {
  Q_OBJECT
 public:
  static constexpr int stepsPerTurn = 12;
  static constexpr int tickMs = 1000 / stepsPerTurn;

  static SpinnerClock& shared();

  // Holding twice counts once; a destroyed widget lets go by itself.
  void hold(QWidget* widget);
  void release(QWidget* widget);
  bool running() const { return timer_.isActive(); }
  // The step the spinners draw, 0 ... stepsPerTurn - 1.
  int step() const { return step_; }

 private:
  SpinnerClock();
  void tick();

  QTimer timer_;
  std::vector<QPointer<QWidget>> holders_;
  int step_ = 0;
};

}  // namespace quv::app
