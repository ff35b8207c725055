// A private D-Bus bus (its own dbus-daemon) and a fake logind on it that owns org.freedesktop.login1 and sends
// PrepareForSleep as logind does, plus a second peer that sends the same signal without owning the name.
#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtDBus/QDBusConnection>

#include <string>

// Tests over a private bus skip under ThreadSanitizer: Qt's D-Bus connection thread hands every message and call
// event to the main thread through Qt's and libdbus's own locks, which it cannot see in these uninstrumented
// libraries.
#if defined(__SANITIZE_THREAD__)
#define QUV_SKIP_DBUS_UNDER_TSAN() GTEST_SKIP() << "Qt's D-Bus hand-off is invisible to ThreadSanitizer"
#else
#define QUV_SKIP_DBUS_UNDER_TSAN() static_cast<void>(0)
#endif

namespace quv::test {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Empty when the bus runs; else why tests must be skipped.
  const std::string& problem() const { return problem_; }
  // A new connection to the bus under a name of its own.
  QDBusConnection connect(const QString& name) const;

 private:
  QProcess daemon_;
  QString address_;
  std::string problem_;
  mutable QStringList names_;
};

class FakeLogind {
 public:
  // Connects to `bus` and takes logind's well-known name.
  explicit FakeLogind(const PrivateBus& bus);
  bool ownsName() const { return owns_; }
  void prepareForSleep(bool sleeping);
  // The same signal from a peer that does not own logind's name; returns once the bus has passed it on.
  void impostorPrepareForSleep(bool sleeping);

 private:
  QDBusConnection logind_;
  QDBusConnection impostor_;
  bool owns_ = false;
};

}  // namespace quv::test
