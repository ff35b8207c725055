/*
 * Exports itself on a private bus and records the calls it receives there.
 */
#include "support/app/fake_file_manager.h"

namespace quv::test {

FakeFileManager::FakeFileManager(const PrivateBus& bus) : bus_(bus.connect(QStringLiteral("fake-file-manager"))) {
  // The object is registered before the name, so a caller that sees the name finds the object
  // behind it.
  ready_ = bus_.isConnected() &&
           bus_.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this, QDBusConnection::ExportAllSlots) &&
           bus_.registerService(QStringLiteral("org.freedesktop.FileManager1"));
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString& startupId) {
  shown_.push_back(uris);
  startupId_ = startupId;
}

}  // namespace quv::test
