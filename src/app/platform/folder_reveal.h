// FolderReveal: shows a file or folder selected in the desktop's file manager, through the freedesktop
// FileManager1 interface (ShowItems with the item's file URI) on the session bus; when no file manager answers,
// the opener opens the folder instead. The bus is asked for only when something is revealed.
#pragma once

#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>

#include <filesystem>
#include <functional>

#include "app/model/runtime/opener.h"

namespace quv::app {

class FolderReveal : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* service = "org.freedesktop.FileManager1";
  static constexpr const char* path = "/org/freedesktop/FileManager1";
  static constexpr const char* interface = "org.freedesktop.FileManager1";

  using Bus = std::function<QDBusConnection()>;
  // `bus` nothing: the session bus. `fallback` outlives the reveal.
  FolderReveal(Opener& fallback, Bus bus = {}, QObject* parent = nullptr);

  // Asks the file manager to show `item` selected; the fallback opens `item` when the call fails.
  void reveal(const std::filesystem::path& item);

 signals:
  // The call ended: answered by a file manager, or handed to the fallback.
  void done(bool answered);

 private:
  Opener& fallback_;
  Bus bus_;
};

}  // namespace quv::app
