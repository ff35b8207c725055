// AppUpdater: the app's updater on the main thread. It finds out whether a newer build exists: the quiet check
// at each show of the window and every 6 hours of boot time after the first (a notice, and one notification per
// new version), the user's check (its progress and result in `state`, retried while the server cannot be
// reached) and the move to the other update line. The window reads its notice and the update-sheet flag; the
// quit paths write their lines to the quit log, which is set only while the app quits for a relaunch. The
// check, the install, the install on quit and the relaunch are virtual so that the app's start-up and the
// views can be watched in tests.
#pragma once

#include <QtCore/QObject>
#include <qcoro/qcorotask.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/runtime/boot_timers.h"
#include "app/model/runtime/connection_events.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/opener.h"
#include "app/model/runtime/worker_pool.h"
#include "app/updater/helper_launch.h"
#include "app/updater/update_notifier.h"
#include "core/settings/build_settings.h"
#include "core/settings/loaded_settings.h"
#include "core/remote/reconnect_machine.h"
#include "core/update/app_version.h"
#include "core/update/check/update_error.h"
#include "core/update/check/update_source.h"
#include "core/update/install/install_location.h"
#include "core/update/install/verified_install.h"
#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "engine/proc/process_spawn.h"

namespace quv::app {

struct AppEnv;
class Preferences;
class Reconnector;

class AppUpdater : public QObject {
  Q_OBJECT
 public:
  // The log of a relaunch, in the data folder.
  static constexpr std::string_view relaunchLogName = "update-relaunch.log";
  // The repeat of the quiet check, in boot time.
  static constexpr std::chrono::seconds recheckEvery{21'600};
  // How long the quiet check and the user's check wait for the server.
  static constexpr std::chrono::seconds quietTimeout{5};
  static constexpr std::chrono::seconds userTimeout{20};

  // What the updater is doing or last found. The quiet check never changes it.
  struct State {
    enum class Kind { idle, checking, upToDate, available, moveReady, working, failed };
    Kind kind = Kind::idle;
    // upToDate, available, moveReady: the version found; working: the step; failed: the message.
    std::string text;
    std::string confirmation;  // moveReady: what the user confirms

    static State idle() { return {}; }
    static State checking() { return {Kind::checking, {}, {}}; }
    static State upToDate(std::string version) { return {Kind::upToDate, std::move(version), {}}; }
    static State available(std::string version) { return {Kind::available, std::move(version), {}}; }
    static State moveReady(std::string version, std::string confirmation) {
      return {Kind::moveReady, std::move(version), std::move(confirmation)};
    }
    static State working(std::string step) { return {Kind::working, std::move(step), {}}; }
    static State failed(std::string message) { return {Kind::failed, std::move(message), {}}; }
    bool is(Kind k) const { return kind == k; }
    friend bool operator==(const State&, const State&) = default;
  };

  // The published fields, as `changed` names them.
  enum class Field { state, notice, showSheet };
  Q_ENUM(Field)

  // What the updater works with. Without a clock, timers, events or workers it checks nothing (the window's
  // tests make such a bare one).
  struct Parts {
    std::filesystem::path dataFolder;
    std::string versionText;  // the build's version as the app shows it
    Environment environment;
    std::optional<InfoDictionary> info;
    Clock* clock = nullptr;
    MainTimers* timers = nullptr;         // the retry's waits
    BootTimers* bootTimers = nullptr;     // the recheck; nothing: on `timers`
    ConnectionEvents* events = nullptr;   // what ends a retry's wait early
    WorkerPool* workers = nullptr;        // where the server is asked
    Opener* opener = nullptr;             // the download page of a release
    std::unique_ptr<UpdateNotifier> notifier;  // nothing: no notification
    Preferences* preferences = nullptr;   // where the session to reopen after an install is kept
    // The running program's own file, which says where the install is; empty: the kernel's name of it.
    std::filesystem::path program;
    // The keys a release must be signed with; nothing: the build's.
    std::optional<std::vector<std::string>> releaseKeys;
    InstallHooks installHooks;  // tests' seams of the unpacking
    // The update helper; empty: quv-update-helper beside the program.
    std::filesystem::path helper;
    Spawner spawn;  // how the helper is started; nothing: spawnProcess
    // Parts over the app's environment (no notifier).
    static Parts of(AppEnv& env, std::string versionText);
  };

  // An updater without services, for the window's tests: the build version "0.0.0-dev" checks nothing.
  explicit AppUpdater(std::filesystem::path dataFolder, QObject* parent = nullptr);
  explicit AppUpdater(Parts parts, QObject* parent = nullptr);
  ~AppUpdater() override;

  const std::filesystem::path& dataFolder() const { return dataFolder_; }
  const std::string& versionText() const { return versionText_; }
  const std::optional<AppVersion>& current() const { return current_; }
  const State& state() const { return state_; }
  // The newest version last read, and the source it came from; what the install goes by.
  const std::optional<AppVersion>& latest() const { return latest_; }
  const std::optional<UpdateSource>& source() const { return source_; }
  bool lastWasNetwork() const { return lastWasNetwork_; }
  // The retry of the user's check; none before its first unreachable failure.
  Reconnector* checkRetry() const { return checkRetry_.get(); }
  // Gives the notifier, once (the app's is made over the desktop's notifications after the updater).
  void setNotifier(std::unique_ptr<UpdateNotifier> notifier) { notifier_ = std::move(notifier); }

  // A short text about an update, when there is something to tell.
  const std::optional<std::string>& notice() const { return notice_; }
  void setNotice(std::optional<std::string> text);
  // The update sheet is asked for.
  bool showSheet() const { return showSheet_; }
  void setShowSheet(bool show);

  // The quiet check now; the first call also starts its repeat every 6 hours of boot time, with these
  // arguments. Called each time the main window comes on screen. The settings are those of no folder.
  virtual void startupCheck(const LoadedSettings& settings, const std::optional<std::string>& orgUpdateURL,
                            bool orgUpdateAllowInsecure);
  // Starts the quiet check and returns.
  void noticeCheck(const LoadedSettings& settings, const std::optional<std::string>& orgUpdateURL,
                   bool orgUpdateAllowInsecure);
  // The user's check; it ends with the state it reached.
  virtual QCoro::Task<> check(const LoadedSettings& settings, std::optional<std::string> orgUpdateURL,
                              bool orgUpdateAllowInsecure);
  // Prepares the move to the other update line (`moveReady`), or fails.
  virtual QCoro::Task<> checkMove(const LoadedSettings& settings, std::optional<std::string> orgUpdateURL,
                                  bool orgUpdateAllowInsecure);
  // A click on the new-version notification: a release build's download page when there is one, else the sheet.
  void openFromNotice();
  // The install of `latest` from `source` while it is the version offered in `state`, reopening `resume` after
  // the relaunch; `beforeRelaunch` runs just before it. The waiting release of the ready folder when there is
  // one (proven again as it unpacks; one that fails goes, and the release is downloaded afresh), else a fresh
  // download into a work folder beside the versions. Every outcome is published in `state`; on success the
  // ready folder goes and the program relaunches through the install's `current` link.
  virtual QCoro::Task<> install(std::optional<std::string> resume, std::function<QCoro::Task<>()> beforeRelaunch);
  // The download ahead of time of `version` into the ready folder, silent and without a change of `state`;
  // nothing while one runs, while an install works, when the version is already waiting, or when this
  // program is no install that could take it.
  QCoro::Task<> prefetch(UpdateSource source, AppVersion version);
  bool prefetching() const { return prefetching_; }
  // An update failure as the user reads it: every web address in it shown as "<url>".
  static std::string plain(const UpdateError& error);
  static std::string plain(std::string_view message);

  // The process's quit log: nothing (no lines written) until a relaunch sets it.
  static std::optional<std::filesystem::path> quitLog();
  static void setQuitLog(std::optional<std::filesystem::path> file);
  // Appends "yyyy-MM-dd HH:mm:ss.SSS <text>\n" (local time) to `file`, creating it; failures are ignored.
  // Without a file, nothing.
  static void note(std::string_view text, const std::optional<std::filesystem::path>& file);
  // The same to the quit log.
  static void note(std::string_view text) { note(text, quitLog()); }

  // At quit, when the settings allow it (development builds) and this program is an install it may replace:
  // starts the helper that installs the newest release waiting in the ready folder once this process has
  // ended. Nothing is shown.
  virtual void installOnQuit(const LoadedSettings& settings);
  // Starts the helper that starts the program again once this process has ended (the install's `current`
  // program when this is an install, else `app`), sets the quit log to `log` and asks the app to quit on the
  // next turn of the event loop.
  virtual void relaunch(const std::filesystem::path& app, const std::filesystem::path& log);
  // At start: what an install cut short left in this program's install goes, and old versions are pruned (on
  // a worker; nothing when this program is no install).
  void tidyInstall();
  // How the updater asks the app to quit.
  void setTerminate(std::function<void()> terminate) { terminate_ = std::move(terminate); }

 signals:
  void changed(quv::app::AppUpdater::Field field);
  // A quiet check that asked (the cache or the server) came to its end.
  void quietCheckEnded();

 protected:
  void setState(State state);

 private:
  struct Arguments {
    std::shared_ptr<const LoadedSettings> settings;
    std::optional<std::string> orgUpdateURL;
    bool orgUpdateAllowInsecure = false;
  };
  bool canAsk() const { return clock_ && timers_ && events_ && workers_; }
  std::optional<UpdateSource> resolve(const Arguments& arguments) const;
  // The check's failure before it asks anything: a build without a version or without a source.
  std::optional<std::string> unavailable(const Arguments& arguments) const;
  QCoro::Task<> quietCheck(Arguments arguments, UpdateSource source);
  QCoro::Task<> checking(Arguments arguments);
  QCoro::Task<> moving(Arguments arguments);
  // Reads the newest version of `source`'s line on a worker; nothing when the updater is going.
  QCoro::Task<std::optional<std::expected<AppVersion, UpdateError>>> read(UpdateSource source,
                                                                         std::chrono::seconds timeout);
  void retry(const Arguments& arguments);
  // The install's work after its gates: the new version folder, or why it failed; nothing when the updater
  // or the app is going.
  QCoro::Task<std::optional<std::expected<std::filesystem::path, UpdateError>>> installing(
      InstallLocation location, UpdateSource source, AppVersion latest, std::filesystem::path work);
  // One attempt of the retry: the user's check again, failed while the server still gives no answer.
  QCoro::Task<ReconnectAttemptResult> retryAttempt(std::stop_token stop);

  std::filesystem::path dataFolder_;
  std::string versionText_;
  Environment environment_;
  std::optional<InfoDictionary> info_;
  Clock* clock_ = nullptr;
  MainTimers* timers_ = nullptr;
  BootTimers* bootTimers_ = nullptr;
  std::unique_ptr<BootTimers> ownBootTimers_;
  ConnectionEvents* events_ = nullptr;
  WorkerPool* workers_ = nullptr;
  Opener* opener_ = nullptr;
  std::unique_ptr<UpdateNotifier> notifier_;
  Preferences* preferences_ = nullptr;
  std::filesystem::path program_;
  std::vector<std::string> releaseKeys_;
  InstallHooks installHooks_;
  HelperLaunch helper_;
  std::function<void()> terminate_;
  // A shared lock on the version folder this program runs from, when it is an install's.
  files::UniqueFd versionHold_;

  State state_;
  bool prefetching_ = false;
  // Requested as the updater goes: a download or install under way stops before its next step.
  std::stop_source going_;
  std::optional<std::string> notice_;
  bool showSheet_ = false;
  std::optional<AppVersion> current_;
  std::optional<AppVersion> latest_;
  std::optional<UpdateSource> source_;
  std::unique_ptr<Reconnector> checkRetry_;
  std::optional<Arguments> retryArguments_;
  bool lastWasNetwork_ = false;
  std::unique_ptr<BootTimer> recheck_;
};

}  // namespace quv::app
