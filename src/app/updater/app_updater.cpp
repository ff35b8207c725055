/*
 * Finds newer releases, offers them, installs them and restarts the app, keeping the offer in
 * `state_`, `latest_` and `source_` on the main thread while lookups, downloads and unpacking run
 * on workers. Quiet checks only set the notice, and may download ahead and notify; checks the user
 * asks for drive `state_` and are retried after a connection failure. install() acts only on an
 * offer those checks left, takes a waiting release or downloads one, then hands over to a helper
 * process and asks the app to quit. Worker results come wrapped in an optional that is empty when
 * the updater or the app is going, and each coroutine then ends without touching its state.
 */
#include "app/updater/app_updater.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <unistd.h>

#include <mutex>

#include "app/model/app_model.h"
#include "app/model/runtime/app_env.h"
#include "app/model/runtime/main_thread.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/runtime/preferences.h"
#include "app/model/runtime/reconnector.h"
#include "core/settings/app_preferences.h"
#include "core/settings/quv_strings.h"
#include "core/update/check/release_sign.h"
#include "core/update/check/update_check.h"
#include "core/update/check/update_decision.h"
#include "core/update/check/update_line.h"
#include "core/update/helper/helper_command.h"
#include "core/update/helper/update_log.h"
#include "core/update/install/folder_locks.h"
#include "core/update/install/install_cleanup.h"
#include "core/update/install/ready_folder.h"
#include "core/update/install/update_download.h"
#include "core/update/install/work_folder.h"
#include "engine/base/files.h"
#include "engine/base/regex.h"

namespace quv::app {
namespace {

// Guards `logFile` and also keeps the appends of note() from mixing. It is not recursive, so
// neither note() nor the quit log's accessors may be called with it held.
std::mutex logLock;
std::optional<std::filesystem::path> logFile;

// A web address: the scheme and everything up to white space, a quote, an apostrophe or a closing parenthesis.
constexpr std::string_view webAddress = R"(https?://[^\s"')]*)";

std::string t(std::string_view key, const std::map<std::string, std::string>& values = {}) {
  return QuvStrings::t(key, values, "ko");
}

// The retry's attempt once the updater is gone: nothing is left to ask.
QCoro::Task<ReconnectAttemptResult> nothingToRetry() { co_return ReconnectAttemptResult::success; }

}  // namespace

// The services are borrowed as raw pointers, so `env` must outlive the updater. The program, the
// release keys and the helper are left unset here; the constructor then fills in those of the
// running program.
AppUpdater::Parts AppUpdater::Parts::of(AppEnv& env, std::string versionText) {
  Parts parts;
  parts.dataFolder = env.paths.dataRoot;
  parts.versionText = std::move(versionText);
  parts.environment = env.environment;
  parts.info = env.info;
  parts.clock = env.clock.get();
  parts.timers = env.timers.get();
  parts.bootTimers = env.bootTimers.get();
  parts.events = env.connectionEvents.get();
  parts.workers = env.workers.get();
  parts.opener = env.opener.get();
  parts.preferences = env.preferences.get();
  return parts;
}

AppUpdater::AppUpdater(std::filesystem::path dataFolder, QObject* parent)
    : AppUpdater(Parts{.dataFolder = std::move(dataFolder), .versionText = "0.0.0-dev"}, parent) {}

// Members are initialised in the order the class declares them, whatever the order here:
// `program_` has to be declared before `helper_`, and `versionText_` before `current_`, because
// the later ones are computed from them.
AppUpdater::AppUpdater(Parts parts, QObject* parent)
    : QObject(parent),
      dataFolder_(std::move(parts.dataFolder)),
      versionText_(std::move(parts.versionText)),
      environment_(std::move(parts.environment)),
      info_(std::move(parts.info)),
      clock_(parts.clock),
      timers_(parts.timers),
      bootTimers_(parts.bootTimers),
      events_(parts.events),
      workers_(parts.workers),
      opener_(parts.opener),
      notifier_(std::move(parts.notifier)),
      preferences_(parts.preferences),
      program_(parts.program.empty() ? InstallLocation::runningProgram() : std::move(parts.program)),
      releaseKeys_(parts.releaseKeys ? std::move(*parts.releaseKeys) : ReleaseSign::publicKeys()),
      installHooks_(std::move(parts.installHooks)),
      helper_{parts.helper.empty() ? HelperLaunch::besides(program_) : std::move(parts.helper), std::move(parts.spawn)},
      current_(AppVersion::parse(versionText_)) {
  // Another quv's start-up clean-up leaves the version this one runs from while it runs.
  if (auto location = InstallLocation::of(program_)) {
    versionHold_ = folder_locks::holdShared(location->versions() / location->running);
  }
  // Without boot timers, ordinary timers are wrapped to stand in for them; with neither,
  // startupCheck() looks once and sets up no recheck.
  if (bootTimers_ == nullptr && timers_ != nullptr) {
    ownBootTimers_ = std::make_unique<ClockBootTimers>(*timers_);
    bootTimers_ = ownBootTimers_.get();
  }
}

AppUpdater::~AppUpdater() {
  // Running installs and prefetches hold this token. The recheck and the retry are dropped here,
  // while the members they use still exist.
  going_.request_stop();
  recheck_.reset();
  checkRetry_.reset();
}

// The value is stored before the signal, so a slot that reads the state back sees the new one.
void AppUpdater::setState(State state) {
  state_ = std::move(state);
  emit changed(Field::state);
}

void AppUpdater::setNotice(std::optional<std::string> text) {
  notice_ = std::move(text);
  emit changed(Field::notice);
}

void AppUpdater::setShowSheet(bool show) {
  showSheet_ = show;
  emit changed(Field::showSheet);
}

std::optional<UpdateSource> AppUpdater::resolve(const Arguments& arguments) const {
  return UpdateSource::resolve(*arguments.settings, environment_, arguments.orgUpdateURL,
                               arguments.orgUpdateAllowInsecure, info_, current_);
}

// An empty result means that the version was parsed and a source resolved; checking() and moving()
// dereference both on the strength of it.
std::optional<std::string> AppUpdater::unavailable(const Arguments& arguments) const {
  if (current_ && resolve(arguments)) return std::nullopt;
  return UpdateSource::unavailable(versionText_, current_, arguments.orgUpdateURL, arguments.orgUpdateAllowInsecure)
      .message;
}

void AppUpdater::startupCheck(const LoadedSettings& settings, const std::optional<std::string>& orgUpdateURL,
                              bool orgUpdateAllowInsecure) {
  noticeCheck(settings, orgUpdateURL, orgUpdateAllowInsecure);
  // A second call still checks at once but keeps the timer that is already running, with its first
  // arguments.
  if (recheck_ || bootTimers_ == nullptr) return;
  // Every recheck goes by the settings and addresses of the first show.
  Arguments arguments{std::make_shared<const LoadedSettings>(settings), orgUpdateURL, orgUpdateAllowInsecure};
  recheck_ = bootTimers_->every(recheckEvery, this, [self = QPointer<AppUpdater>(this), arguments] {
    if (self) self->noticeCheck(*arguments.settings, arguments.orgUpdateURL, arguments.orgUpdateAllowInsecure);
  });
}

void AppUpdater::noticeCheck(const LoadedSettings& settings, const std::optional<std::string>& orgUpdateURL,
                             bool orgUpdateAllowInsecure) {
  // A quiet check that may not run ends here without a word; only the checks the user asks for
  // report a reason.
  if (!canAsk() || !UpdateCheck::noticeOn(settings, environment_) || !current_) return;
  Arguments arguments{std::make_shared<const LoadedSettings>(settings), orgUpdateURL, orgUpdateAllowInsecure};
  auto source = resolve(arguments);
  if (!source) return;
  quietCheck(std::move(arguments), std::move(*source));
}

QCoro::Task<> AppUpdater::quietCheck(Arguments arguments, UpdateSource source) {
  const std::filesystem::path cache = dataFolder_ / UpdateCheck::cacheName(current_);
  const WallTime now = clock_->now();
  // Named, not a temporary of the co_await: the compiler would destroy a temporary twice.
  auto lookup = [cache, now, source](std::stop_token stop) {
    return UpdateCheck::cached(cache, now, [&] { return source.latest(quietTimeout, stop); });
  };
  auto found = co_await onWorker(*workers_, this, std::move(lookup));
  if (!found) co_return;  // the updater or the app is going
  // Its destructor signals the end on every way out from here on, also after a notification has
  // been awaited. The return above, with the updater going, signals nothing.
  struct Ended {
    AppUpdater* self;
    ~Ended() { emit self->quietCheckEnded(); }
  } ended{this};
  // There are two layers: the outer optional says whether the worker answered, the inner one
  // whether a version is known. An equal or older version changes nothing.
  if (!*found || !current_ || !(*current_ < **found)) co_return;
  const AppVersion latest = **found;
  // What the user already sees offered (a version to install, a confirmed line move, an install under way)
  // stays the target of its install: a later quiet find only updates the notice.
  const bool offered = state_.is(State::Kind::available) || state_.is(State::Kind::moveReady) ||
                       state_.is(State::Kind::working);
  if (!offered) {
    latest_ = latest;
    source_ = source;
  }
  setNotice(UpdateCheck::notice(latest, *current_));
  // Not awaited: a QCoro task starts at once and goes on by itself, so the notification doesn't
  // wait for the download.
  if (UpdateCheck::autoDownloadOn(*arguments.settings, current_)) prefetch(source, latest);
  // The version is recorded before the notification is shown, so it is announced at most once.
  const auto already = UpdateNoticeState::load(dataFolder_);
  if (!UpdateCheck::shouldNotify(latest, *current_, already, *arguments.settings, environment_)) co_return;
  UpdateNoticeState::save(latest.description(), dataFolder_);
  if (notifier_) co_await notifier_->notify(notice_.value_or(std::string()));
}

// The result has three outcomes: empty when asking isn't possible or the updater is going, an
// error when the lookup failed, otherwise the newest version of the source.
QCoro::Task<std::optional<std::expected<AppVersion, UpdateError>>> AppUpdater::read(UpdateSource source,
                                                                                   std::chrono::seconds timeout) {
  if (!canAsk()) co_return std::nullopt;
  auto lookup = [source, timeout](std::stop_token stop) { return source.latest(timeout, stop); };
  auto answer = co_await onWorker(*workers_, this, std::move(lookup));
  co_return answer;
}

QCoro::Task<> AppUpdater::check(const LoadedSettings& settings, std::optional<std::string> orgUpdateURL,
                                bool orgUpdateAllowInsecure) {
  // The settings are copied before the coroutine starts; the caller's reference need not live
  // until the answer arrives.
  return checking(Arguments{std::make_shared<const LoadedSettings>(settings), std::move(orgUpdateURL),
                            orgUpdateAllowInsecure});
}

QCoro::Task<> AppUpdater::checking(Arguments arguments) {
  if (auto refused = unavailable(arguments)) {
    setState(State::failed(std::move(*refused)));
    co_return;
  }
  const UpdateSource source = *resolve(arguments);
  source_ = source;
  // Clearing the version first withdraws the earlier offer: install() refuses to run without
  // `latest_`, so nothing can be installed while the answer is awaited.
  latest_.reset();
  setState(State::checking());
  auto answer = co_await read(source, userTimeout);
  if (!answer) co_return;
  if (*answer) {
    const AppVersion& found = **answer;
    latest_ = found;
    const auto outcome = UpdateDecision::outcome(*current_, found);
    if (outcome.kind == UpdateDecision::Outcome::Kind::available) {
      setState(State::available(outcome.text));
    } else {
      setState(State::upToDate(outcome.text));
      // The user now knows that there is nothing to install, so a notice from an earlier quiet
      // check goes too.
      setNotice(std::nullopt);
    }
    // On a retry this runs inside an attempt that the Reconnector itself started, so it is stopped
    // and not destroyed.
    if (checkRetry_) checkRetry_->stop();
    co_return;
  }
  const UpdateError& error = answer->error();
  lastWasNetwork_ = error.isConnection();
  setState(State::failed(t("common.update.failed") + " (" + plain(error) + ")"));
  // Only connection failures are retried; other errors, such as an unusable answer, wait for the
  // user to check again.
  if (lastWasNetwork_) retry(arguments);
}

void AppUpdater::retry(const Arguments& arguments) {
  // Kept in a member and not in the callback, because the Reconnector is built once: a later check
  // with other settings then changes what the next attempt asks.
  retryArguments_ = arguments;
  if (!checkRetry_) {
    if (!canAsk()) return;
    Reconnector::Calls calls;
    // The lambda is deliberately no coroutine itself. A coroutine lambda reaches its captures
    // through the lambda object, which may be gone after a suspension; here `self` is used only
    // before the task is returned.
    calls.attempt = [self = QPointer<AppUpdater>(this)](std::stop_token stop) -> QCoro::Task<ReconnectAttemptResult> {
      if (!self) return nothingToRetry();
      return self->retryAttempt(std::move(stop));
    };
    checkRetry_ = std::make_unique<Reconnector>(*events_, *timers_, std::move(calls));
  }
  checkRetry_->connectionLost();
}

QCoro::Task<ReconnectAttemptResult> AppUpdater::retryAttempt(std::stop_token /*stop*/) {
  if (!retryArguments_) co_return ReconnectAttemptResult::success;
  // checking() takes its arguments by value, so retry() may assign `retryArguments_` again while
  // this call is still running.
  co_await checking(*retryArguments_);
  // Success here means that no further attempt is needed, not that an update was found.
  // `lastWasNetwork_` keeps its value after a good answer, hence the test of the state: offline
  // and then up to date gives true with a state that isn't failed, which ends the retries.
  co_return lastWasNetwork_ && state_.is(State::Kind::failed) ? ReconnectAttemptResult::failed
                                                               : ReconnectAttemptResult::success;
}

QCoro::Task<> AppUpdater::checkMove(const LoadedSettings& settings, std::optional<std::string> orgUpdateURL,
                                    bool orgUpdateAllowInsecure) {
  return moving(Arguments{std::make_shared<const LoadedSettings>(settings), std::move(orgUpdateURL),
                          orgUpdateAllowInsecure});
}

QCoro::Task<> AppUpdater::moving(Arguments arguments) {
  if (auto refused = unavailable(arguments)) {
    setState(State::failed(std::move(*refused)));
    co_return;
  }
  // The target is the other line of the source that the settings resolve to. unavailable() has to
  // pass first, as resolve() is dereferenced without a test.
  const UpdateSource target = resolve(arguments)->otherLine();
  source_.reset();
  latest_.reset();
  setState(State::checking());
  auto answer = co_await read(target, userTimeout);
  if (!answer) co_return;
  if (!*answer) {
    setState(State::failed(
        t("desktop.update.err.moveFailed", {{"name", UpdateLine::name(target.dev)}, {"cause", plain(answer->error())}})));
    co_return;
  }
  source_ = target;
  // The versions aren't compared here, since a move to the other line need not go upwards;
  // install() asks UpdateLine whether the step is allowed. A failed move isn't retried.
  latest_ = **answer;
  setState(State::moveReady(latest_->description(), UpdateLine::confirmation(*current_, *latest_)));
}

void AppUpdater::openFromNotice() {
  std::optional<std::string> page;
  if (latest_ && source_) page = source_->downloadFolderURL(*latest_);
  const std::optional<bool> dev = current_ ? std::optional<bool>(current_->isDev()) : std::nullopt;
  if (UpdateDecision::noticeClick(dev, latest_.has_value(), page.has_value()) ==
          UpdateDecision::NoticeClick::openFolder &&
      opener_ != nullptr) {
    opener_->openUrl(QUrl(QString::fromStdString(*page)));
    return;
  }
  // Also the way out when there is no opener, so a click on the notice always leads somewhere.
  setShowSheet(true);
}

QCoro::Task<> AppUpdater::prefetch(UpdateSource source, AppVersion version) {
  // The flag lets one prefetch run at a time, and a version that is already waiting isn't fetched
  // again. During an install nothing is fetched, since that install gets its own release.
  if (prefetching_ || workers_ == nullptr || ReadyFolder::find(dataFolder_, version)) co_return;
  if (state_.is(State::Kind::working)) co_return;
  // A program no install holds (a build tree, a distribution package) would never use what it downloads.
  if (!InstallLocation::of(program_)) co_return;
  prefetching_ = true;
  auto fill = [folder = dataFolder_, source, version, keys = releaseKeys_](std::stop_token stop) {
    return ReadyFolder::fill(folder, source, version, keys, stop);
  };
  auto filled = co_await onWorker(*workers_, this, std::move(fill), going_.get_token());
  (void)filled;  // a failed fill has removed the folder; nobody is told
  prefetching_ = false;
}

QCoro::Task<> AppUpdater::install(std::optional<std::string> resume, std::function<QCoro::Task<>()> beforeRelaunch) {
  if (!source_ || !latest_ || !current_ || !UpdateLine::installable(*current_, *latest_) || workers_ == nullptr) {
    co_return;
  }
  // Only the version the user was offered: a later find has not been shown to them.
  const bool offered = state_.is(State::Kind::available) || state_.is(State::Kind::moveReady);
  // The state's text is the version shown to the user, so it must equal the one about to be
  // installed.
  if (!offered || state_.text != latest_->description()) co_return;
  // Copied before the first suspension: another check may reset or replace the members while the
  // install runs.
  const UpdateSource source = *source_;
  const AppVersion latest = *latest_;
  // Asked before anything is downloaded, so that an install this user can't write to fails at
  // once.
  auto location = InstallLocation::writable(program_, geteuid());
  if (!location) {
    setState(State::failed(location.error().message));
    co_return;
  }
  auto fail = [this](const UpdateError& error) {
    setState(State::failed(t("desktop.update.err.downloadFailed", {{"cause", plain(error)}})));
  };
  // Goes when the install ends, however it ends.
  auto work = WorkFolder::make(location->root);
  if (!work) {
    fail(UpdateError{work.error().describe()});
    co_return;
  }
  auto installed = co_await installing(*location, source, latest, work->path());
  if (!installed) co_return;  // the updater or the app is going
  if (!*installed) {
    fail(installed->error());
    co_return;
  }
  // Whether or not it was used, a waiting release has no purpose once the new version is
  // installed.
  ReadyFolder::remove(dataFolder_);
  setState(State::working(t("desktop.update.restarting", {{"v", latest.description()}})));
  // The session to resume is handed to the next start through the preferences. Without one the key
  // is removed, or the next start would find the value of an earlier update.
  if (preferences_ != nullptr) {
    const std::string key(app_preferences::resumeSessionKey);
    if (resume && !resume->empty()) {
      preferences_->setText(key, *resume);
    } else {
      preferences_->remove(key);
    }
  }
  // Awaited, so that the caller's preparations are finished before the helper starts and the app
  // is told to quit.
  if (beforeRelaunch) co_await beforeRelaunch();
  relaunch(location->launcher(), dataFolder_ / relaunchLogName);
}

QCoro::Task<std::optional<std::expected<std::filesystem::path, UpdateError>>> AppUpdater::installing(
    InstallLocation location, UpdateSource source, AppVersion latest, std::filesystem::path work) {
  const std::vector<std::string> keys = releaseKeys_;
  InstallHooks hooks = installHooks_;
  // Builds the worker's job for either path, a waiting release or a fresh download. The job owns
  // copies of all it needs, because it runs on another thread.
  auto unpack = [location, keys](DownloadedRelease release, InstallHooks hooks) {
    return [location, keys, release = std::move(release), hooks = std::move(hooks)](std::stop_token stop) {
      return verifiedInstall(location, release, keys, stop, hooks);
    };
  };
  if (auto ready = ReadyFolder::find(dataFolder_, latest)) {
    setState(State::working(t("desktop.mac.update.installing")));
    auto done = co_await onWorker(*workers_, this, unpack(std::move(*ready), hooks), going_.get_token());
    // An empty answer means going, not failure, so the waiting release stays for the next time.
    if (!done) co_return std::nullopt;
    if (*done) co_return std::move(*done);
    // A waiting release that fails its proof would fail every time: it goes, and is downloaded afresh.
    ReadyFolder::remove(dataFolder_);
  }
  setState(State::working(t("desktop.update.downloading")));
  auto fetch = [source, latest, work, keys](std::stop_token stop) -> std::expected<DownloadedRelease, UpdateError> {
    // The signed sums come first: when they can't be fetched or proved, the release itself is
    // never requested. They travel on with the file, and verifiedInstall() gets them together with
    // the keys.
    auto sums = UpdateDownload::verifiedSums(source, latest, work, keys, stop);
    if (!sums) return std::unexpected(sums.error());
    const std::string name = UpdateSource::artifactName(latest);
    if (auto got = UpdateDownload::file(source.artifactURL(latest), work / name, stop); !got) {
      return std::unexpected(got.error());
    }
    return DownloadedRelease{latest, work / name, name, std::move(sums->sums), std::move(sums->signature)};
  };
  auto downloaded = co_await onWorker(*workers_, this, std::move(fetch), going_.get_token());
  if (!downloaded) co_return std::nullopt;
  if (!*downloaded) co_return std::unexpected(downloaded->error());
  setState(State::working(t("desktop.update.verifying")));
  // Called from the worker, while the state belongs to the main thread, so the change is posted
  // there and `self` is tested only when it runs. The text is looked up now, on the main thread.
  // Any `verified` hook set from outside is replaced on this path; the path of a waiting release
  // shows this step from its start.
  hooks.verified = [self = QPointer<AppUpdater>(this), step = t("desktop.mac.update.installing")] {
    postToMain([self, step] {
      if (self) self->setState(State::working(step));
    });
  };
  auto done = co_await onWorker(*workers_, this, unpack(std::move(**downloaded), std::move(hooks)),
                                going_.get_token());
  if (!done) co_return std::nullopt;
  co_return std::move(*done);
}

std::string AppUpdater::plain(const UpdateError& error) { return plain(std::string_view(error.message)); }

// Replaces each web address by a short placeholder so that messages stay readable. In a message of
// 30 characters with an address from 4 to 20, the first 4 are copied, then the placeholder, then
// everything from 20 on. If the pattern can't be compiled or matched, the message is returned as
// it is.
std::string AppUpdater::plain(std::string_view message) {
  static const auto pattern = Regex::compile(webAddress);
  if (!pattern) return std::string(message);
  auto matches = (*pattern)->findAll(message);
  if (!matches) return std::string(message);
  std::string out;
  std::size_t at = 0;
  for (const RegexMatch& match : *matches) {
    out.append(message.substr(at, match.begin - at));
    out += "<url>";
    at = match.end;
  }
  out.append(message.substr(at));
  return out;
}

// Returns a copy, so the lock is free again before the caller passes the path on to note().
std::optional<std::filesystem::path> AppUpdater::quitLog() {
  std::lock_guard g(logLock);
  return logFile;
}

void AppUpdater::setQuitLog(std::optional<std::filesystem::path> file) {
  std::lock_guard g(logLock);
  logFile = std::move(file);
}

void AppUpdater::note(std::string_view text, const std::optional<std::filesystem::path>& file) {
  if (!file) return;
  std::lock_guard g(logLock);
  update_log::append(*file, text);
}

void AppUpdater::installOnQuit(const LoadedSettings& settings) {
  // Each condition that isn't met ends this silently: the app is quitting and there is nobody to
  // tell.
  if (!current_ || !UpdateCheck::autoInstallOn(settings, current_)) return;
  if (!InstallLocation::writable(program_, geteuid())) return;
  const auto chosen = ReadyFolder::quitCandidate(dataFolder_, *current_);
  if (!chosen) return;
  // The keys travel on the command line: nothing in the data folder decides what the helper trusts.
  std::vector<std::string> arguments{std::string(helper_command::autoInstallName), program_.string(),
                                     dataFolder_.string(), chosen->description()};
  for (const std::string& key : releaseKeys_) {
    arguments.push_back("--key");
    arguments.push_back(key);
  }
  const std::filesystem::path log = dataFolder_ / relaunchLogName;
  // The helper is started while the app still runs and does its work after the app has quit; a
  // failed start is only logged.
  if (auto started = helper_.start(arguments, log); !started) {
    note("could not start the auto-install helper: " + started.error(), log);
    return;
  }
  note("auto-install of " + chosen->description() + " is waiting for the app to quit", log);
}

void AppUpdater::tidyInstall() {
  if (workers_ == nullptr) return;
  auto location = InstallLocation::of(program_);
  if (!location) return;
  // The job captures the location and not the updater, so it may outlive it. Its result is
  // dropped: a clean-up that fails doesn't concern the user.
  workers_->submit([location = *location](std::stop_token) { (void)cleanUpInstall(location); });
}

void AppUpdater::relaunch(const std::filesystem::path& app, const std::filesystem::path& log) {
  const auto location = InstallLocation::of(program_);
  // The launcher of the install is preferred to the path given, which serves only when the program
  // belongs to no install.
  const std::filesystem::path target = location ? location->launcher() : app;
  if (auto started = helper_.start({std::string(helper_command::relaunchName), target.string()}, log); !started) {
    note("could not start the relaunch helper: " + started.error(), log);
  }
  // Set before the app quits, so that code running later in the shutdown can find the log through
  // quitLog().
  setQuitLog(log);
  note("app: quitting for the restart", log);
  // On the next turn, so that the caller's own remaining work (the install's clean-up) is done first.
  if (terminate_) QMetaObject::invokeMethod(this, terminate_, Qt::QueuedConnection);
}

}  // namespace quv::app
