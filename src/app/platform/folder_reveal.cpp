/*
 * Sends one asynchronous D-Bus call per reveal and turns its outcome into done(). Without a bus
 * connection the fallback runs and done(false) is emitted before reveal() returns, so connect to
 * done() first.
 */
#include "app/platform/folder_reveal.h"

#include <QtCore/QUrl>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

#include <utility>

namespace quv::app {
namespace {

// A file manager that is there answers at once; one that has to start gets this long.
constexpr int callTimeoutMs = 10000;

}  // namespace

FolderReveal::FolderReveal(Opener& fallback, Bus bus, QObject* parent)
    : QObject(parent), fallback_(fallback), bus_(std::move(bus)) {}

void FolderReveal::reveal(const std::filesystem::path& item) {
  QDBusConnection bus = bus_ ? bus_() : QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    fallback_.openFolder(item);
    emit done(false);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("ShowItems"));
  const QString uri = QUrl::fromLocalFile(QString::fromStdString(item.string())).toString(QUrl::FullyEncoded);
  call << QStringList{uri} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs), this);
  // The item is captured by copy because the reply arrives after reveal() has returned.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, item] {
    // Deleted later, as the watcher is still emitting its signal here.
    watcher->deleteLater();
    const bool answered = !watcher->isError();
    if (!answered) fallback_.openFolder(item);
    emit done(answered);
  });
}

}  // namespace quv::app
