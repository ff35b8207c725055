// What the model learns from the desktop: whether the app is active (focus), whether the network is reachable,
// and when the machine goes to sleep and wakes. Each is a main-thread object the model reads and connects to;
// a source feeds it (the views for focus; logind and GIO's network monitor in the platform; fakes in tests).
// Sources may report from any thread: every signal is emitted on the main thread.
#pragma once

#include <QtCore/QObject>

namespace quv::app {

// Active or inactive, fed by the views from the application state.
class Focus : public QObject {
  Q_OBJECT
 public:
  explicit Focus(bool active = true, QObject* parent = nullptr) : QObject(parent), active_(active) {}
  bool active() const { return active_; }
  // From any thread; `activeChanged` follows on the main thread when the state differs.
  void report(bool active);

 signals:
  void activeChanged(bool active);

 private:
  void apply(bool active);
  bool active_;
};

// Whether the network can be reached (a default route exists).
class Reachability : public QObject {
  Q_OBJECT
 public:
  explicit Reachability(bool reachable = true, QObject* parent = nullptr) : QObject(parent), reachable_(reachable) {}
  bool reachable() const { return reachable_; }
  // From any thread; `reachableChanged` follows on the main thread when the state differs.
  void report(bool reachable);

 signals:
  void reachableChanged(bool reachable);

 private:
  void apply(bool reachable);
  bool reachable_;
};

// The machine going to sleep and waking up.
class Power : public QObject {
  Q_OBJECT
 public:
  explicit Power(QObject* parent = nullptr) : QObject(parent) {}
  bool asleep() const { return asleep_; }
  // From any thread: true when the machine is about to sleep, false when it woke.
  void report(bool sleeping);

 signals:
  void aboutToSleep();
  void woke();

 private:
  void apply(bool sleeping);
  bool asleep_ = false;
};

}  // namespace quv::app
