// AppUpdater: the app's updater on the main thread. The window reads its update notice and the update-sheet
// flag; the quit paths write their lines to the quit log, which is set only while the app quits for a
// relaunch. The check, the install on quit and the relaunch are virtual so that the app's start-up can be
// watched in tests; here they do nothing yet.
#pragma once

#include <QtCore/QObject>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/loaded_settings.h"

namespace quv::app {

class AppUpdater : public QObject {
  Q_OBJECT
 public:
  // The log of a relaunch, in the data folder.
  static constexpr std::string_view relaunchLogName = "update-relaunch.log";

  explicit AppUpdater(std::filesystem::path dataFolder, QObject* parent = nullptr);
  ~AppUpdater() override;

  const std::filesystem::path& dataFolder() const { return dataFolder_; }

  // A short text about an update, when there is something to tell.
  const std::optional<std::string>& notice() const { return notice_; }
  void setNotice(std::optional<std::string> text);
  // The update sheet is asked for.
  bool showSheet() const { return showSheet_; }
  void setShowSheet(bool show);

  // The process's quit log: nothing (no lines written) until a relaunch sets it.
  static std::optional<std::filesystem::path> quitLog();
  static void setQuitLog(std::optional<std::filesystem::path> file);
  // Appends "yyyy-MM-dd HH:mm:ss.SSS <text>\n" (local time) to `file`, creating it; failures are ignored.
  // Without a file, nothing.
  static void note(std::string_view text, const std::optional<std::filesystem::path>& file);
  // The same to the quit log.
  static void note(std::string_view text) { note(text, quitLog()); }

  // A quiet check now and every 6 hours after.
  virtual void startupCheck(const LoadedSettings& settings, const std::optional<std::string>& orgUpdateURL,
                            bool orgUpdateAllowInsecure);
  // Installs a downloaded, verified update at quit when the settings allow it.
  virtual void installOnQuit(const LoadedSettings& settings);
  // Starts the helper that opens the app again once this process has ended, and quits.
  virtual void relaunch(const std::filesystem::path& app, const std::filesystem::path& log);

 signals:
  void changed();

 private:
  std::filesystem::path dataFolder_;
  std::optional<std::string> notice_;
  bool showSheet_ = false;
};

}  // namespace quv::app
