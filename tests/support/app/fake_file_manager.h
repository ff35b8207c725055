// A fake file manager on a private bus: owns org.freedesktop.FileManager1 and records each ShowItems call (the
// item URIs and the start-up id), as the freedesktop file-manager interface takes them.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtDBus/QDBusConnection>

#include <vector>

#include "support/app/fake_logind.h"

namespace quv::test {

class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  explicit FakeFileManager(const PrivateBus& bus);
  bool ready() const { return ready_; }
  // The URI lists of the ShowItems calls, in order.
  const std::vector<QStringList>& shown() const { return shown_; }
  const QString& lastStartupId() const { return startupId_; }

 public slots:
  void ShowItems(const QStringList& uris, const QString& startupId);

 private:
  QDBusConnection bus_;
  bool ready_ = false;
  std::vector<QStringList> shown_;
  QString startupId_;
};

}  // namespace quv::test
