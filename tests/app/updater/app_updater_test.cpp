// The updater's checks against the fake update repository on loopback, on a manual clock with a temporary data
// folder: the user's check, the quiet check and its cache and notices, the 6-hourly recheck in boot time, the
// retry while the server gives no answer, the line move, the notification's click and the error texts.
#include "app/updater/app_updater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "app/model/runtime/reconnector.h"
#include "core/update/check/update_check.h"
#include "core/update/check/update_line.h"
#include "support/loopback_port.h"
#include "updater_rig.h"

namespace quv::test {
namespace {

using namespace std::chrono_literals;
using app::AppUpdater;
using State = AppUpdater::State;

bool present(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

const std::string failedPrefix = "새 버전을 확인하지 못했습니다. (";

TEST(AppUpdaterTest, ChecksEndInTheStatesOfWhatTheServerAndTheBuildSay) {
  struct Case {
    const char* name;
    std::string version;
    bool address = true;
    std::function<void(FakeUpdateRepository&)> serve;
    LoadedSettings settings;
    bool quiet = false;  // the quiet check instead of the user's
    State state;
    std::optional<std::string> notice;
    std::optional<std::string> latest;
    bool hasSource = false;
    std::vector<std::string> files;  // in the data folder
    std::size_t requests = 0;
  };
  auto latest = [](bool dev, std::string v) { return [dev, v](FakeUpdateRepository& r) { r.setLatest(dev, v); }; };
  const std::string notice15 = "새 버전이 있습니다: 1.5.0 (지금 1.4.0)";
  const Case cases[] = {
      {"no version", "0.0.0-dev", true, latest(false, "1.5.0"), {}, false,
       State::failed("이 빌드의 버전(0.0.0-dev)으로는 업데이트를 확인할 수 없습니다."), {}, {}, false, {}, 0},
      {"no version, quietly", "0.0.0-dev", true, latest(false, "1.5.0"), {}, true, State::idle(), {}, {}, false, {}, 0},
      {"no address", "1.4.0", false, latest(false, "1.5.0"), {}, false,
       State::failed("업데이트 주소가 없는 빌드입니다. 새 버전은 이 앱을 받은 곳에서 받거나, 업데이트 주소가 든 조직 "
                     "키 파일을 가져오세요."),
       {}, {}, false, {}, 0},
      // A project's settings never choose where the app updates from.
      {"a project's address", "1.4.0-dev.3", false, latest(true, "1.4.0-dev.4"),
       settingsWith(JSONObject{{"update", JSONObject{{"nexusURL", "http://127.0.0.1:9"}}}}, SettingsLayer::project),
       false, State::failed("업데이트 주소가 없는 빌드입니다. 설정 파일의 update.nexusURL에 Nexus 주소를 적으세요."), {},
       {}, false, {}, 0},
      {"newer", "1.4.0", true, latest(false, "1.5.0"), {}, false, State::available("1.5.0"), {}, "1.5.0", true, {}, 1},
      {"the same", "1.4.0", true, latest(false, "1.4.0"), {}, false, State::upToDate("1.4.0"), {}, "1.4.0", true, {}, 1},
      {"older", "1.4.0", true, latest(false, "1.3.9"), {}, false, State::upToDate("1.3.9"), {}, "1.3.9", true, {}, 1},
      {"VERSION missing, the pointer answers", "1.4.0", true,
       [](FakeUpdateRepository& r) { r.put("/repository/quv-bin/quv-mac/release/latest", "1.6.0"); }, {}, false,
       State::available("1.6.0"), {}, "1.6.0", true, {}, 2},
      {"a server error", "1.4.0", true, [](FakeUpdateRepository& r) { r.setStatus(500); }, {}, false,
       State::failed(failedPrefix + "업데이트 서버가 500으로 답했습니다)"), {}, {}, true, {}, 1},
      {"newer, quietly", "1.4.0", true, latest(false, "1.5.0"), {}, true, State::idle(), notice15, "1.5.0", true,
       {"update-check.json", "update-notified.json"}, 1},
      {"newer development build, quietly", "1.4.0-dev.3", true, latest(true, "1.4.0-dev.4"), {}, true, State::idle(),
       "새 버전이 있습니다: 1.4.0-dev.4 (지금 1.4.0-dev.3)", "1.4.0-dev.4", true,
       {"update-check-dev.json", "update-notified.json"}, 1},
      {"the same, quietly", "1.4.0", true, latest(false, "1.4.0"), {}, true, State::idle(), {}, {}, false,
       {"update-check.json"}, 1},
      {"a server error, quietly", "1.4.0", true, [](FakeUpdateRepository& r) { r.setStatus(500); }, {}, true,
       State::idle(), {}, {}, false, {"update-check.json"}, 1},
      {"notices off, quietly", "1.4.0", true, latest(false, "1.5.0"),
       settingsWith(JSONObject{{"ui", JSONObject{{"updateNotice", false}}}}), true, State::idle(), {}, {}, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterRig rig;
    c.serve(rig.repo);
    AppUpdater& updater = rig.make(c.version, c.address);
    if (c.quiet) {
      if (c.requests > 0) {
        ASSERT_TRUE(rig.quiet(c.settings));
      } else {
        updater.noticeCheck(c.settings, std::nullopt, false);
        pumpTurns(5);
      }
    } else {
      rig.check(c.settings);
    }
    EXPECT_EQ(updater.state(), c.state) << updater.state().text;
    EXPECT_EQ(updater.notice(), c.notice);
    EXPECT_EQ(updater.latest() ? std::optional(updater.latest()->description()) : std::nullopt, c.latest);
    EXPECT_EQ(updater.source().has_value(), c.hasSource);
    std::vector<std::string> files;
    if (present(rig.t->env.paths.dataRoot)) files = namesIn(rig.t->env.paths.dataRoot);
    std::erase_if(files, [](const std::string& name) { return !name.starts_with("update-"); });
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(rig.repo.requestCount(), c.requests);
    EXPECT_EQ(updater.checkRetry(), nullptr);  // none of these is a connection failure
    // Only a new version found quietly is announced, once.
    EXPECT_EQ(rig.notified->size(), c.quiet && c.notice ? 1u : 0u);
  }
}

TEST(AppUpdaterTest, AVersionIsAnnouncedOnceAndANewerOneAgain) {
  UpdaterRig rig;
  rig.repo.setLatest(false, "1.5.0");
  rig.make("1.4.0");
  ASSERT_TRUE(rig.quiet());
  // The cache answers the second look; a new launch reads the record of the version announced.
  rig.advance(1s);
  ASSERT_TRUE(rig.quiet());
  rig.make("1.4.0");
  rig.advance(1s);
  ASSERT_TRUE(rig.quiet());
  EXPECT_EQ(rig.repo.requestCount(), 1u);
  EXPECT_EQ(*rig.notified, std::vector<std::string>{"새 버전이 있습니다: 1.5.0 (지금 1.4.0)"});
  EXPECT_EQ(UpdateNoticeState::load(rig.t->env.paths.dataRoot), "1.5.0");

  // Six hours on, a newer version is found and announced.
  rig.repo.setLatest(false, "1.6.0");
  rig.advance(AppUpdater::recheckEvery);
  AppUpdater& again = *rig.updater;
  ASSERT_TRUE(rig.quiet());
  EXPECT_EQ(again.notice(), "새 버전이 있습니다: 1.6.0 (지금 1.4.0)");
  ASSERT_EQ(rig.notified->size(), 2u);
  EXPECT_EQ(UpdateNoticeState::load(rig.t->env.paths.dataRoot), "1.6.0");
}

TEST(AppUpdaterTest, NoticesOffAskNothingAtLaunchOrLaterButTheUserCheckWorks) {
  for (const bool byVariable : {false, true}) {
    SCOPED_TRACE(byVariable ? "QUV_NO_UPDATE_NOTIFIER" : "ui.updateNotice");
    UpdaterRig rig;
    rig.repo.setLatest(false, "1.5.0");
    const LoadedSettings settings =
        byVariable ? LoadedSettings{} : settingsWith(JSONObject{{"ui", JSONObject{{"updateNotice", false}}}});
    AppUpdater& updater =
        rig.make("1.4.0", true, byVariable ? Environment{{"QUV_NO_UPDATE_NOTIFIER", "1"}} : Environment{});
    updater.startupCheck(settings, std::nullopt, false);
    pumpTurns(5);
    rig.advance(AppUpdater::recheckEvery);
    rig.advance(AppUpdater::recheckEvery);
    EXPECT_EQ(rig.repo.requestCount(), 0u);
    EXPECT_EQ(updater.notice(), std::nullopt);
    rig.check(settings);
    EXPECT_EQ(updater.state(), State::available("1.5.0"));
    EXPECT_EQ(rig.repo.requestCount(), 1u);
  }
  // A development build without a version asks nothing either.
  UpdaterRig rig;
  rig.repo.setLatest(false, "1.5.0");
  rig.make("0.0.0-dev").startupCheck({}, std::nullopt, false);
  rig.advance(AppUpdater::recheckEvery);
  EXPECT_EQ(rig.repo.requestCount(), 0u);
}

TEST(AppUpdaterTest, TheCacheHoldsSixHoursAndTheRecheckCountsTimeAsleep) {
  UpdaterRig rig;
  rig.repo.setLatest(false, "1.4.0");
  AppUpdater& updater = rig.make("1.4.0");
  updater.startupCheck({}, std::nullopt, false);
  ASSERT_TRUE(rig.settle(0));
  EXPECT_EQ(rig.repo.requestCount(), 1u);

  // A second show runs the quiet check again, from the cache, and starts no second loop.
  rig.advance(5h + 59min);
  updater.startupCheck({}, std::nullopt, false);
  ASSERT_TRUE(rig.settle(1));
  EXPECT_EQ(rig.repo.requestCount(), 1u);
  // The one recheck comes 21,600 s after the first show: the cache is then 6 hours old.
  rig.repo.setLatest(false, "1.5.0");
  rig.advance(1min);
  ASSERT_TRUE(rig.settle(2));
  EXPECT_EQ(rig.repo.requestCount(), 2u);
  EXPECT_EQ(updater.notice(), "새 버전이 있습니다: 1.5.0 (지금 1.4.0)");

  // A suspend of six hours (boot time jumps while the process sleeps): the recheck fires once on waking.
  rig.repo.setLatest(false, "1.6.0");
  rig.advance(AppUpdater::recheckEvery);
  ASSERT_TRUE(rig.settle(3));
  EXPECT_EQ(rig.repo.requestCount(), 3u);
  EXPECT_EQ(updater.notice(), "새 버전이 있습니다: 1.6.0 (지금 1.4.0)");
  EXPECT_EQ(rig.notified->size(), 2u);
}

TEST(AppUpdaterTest, AFailedLookupIsCachedAcrossLaunches) {
  UpdaterRig rig;
  rig.repo.setStatus(500);
  rig.make("1.4.0");
  ASSERT_TRUE(rig.quiet());
  rig.repo.setStatus(0);
  rig.repo.setLatest(false, "1.5.0");
  rig.make("1.4.0");
  rig.advance(5h);
  ASSERT_TRUE(rig.quiet());
  EXPECT_EQ(rig.repo.requestCount(), 1u);
  EXPECT_EQ(rig.updater->notice(), std::nullopt);
  rig.advance(1h);
  ASSERT_TRUE(rig.quiet());
  EXPECT_EQ(rig.repo.requestCount(), 2u);
  EXPECT_EQ(rig.updater->notice(), "새 버전이 있습니다: 1.5.0 (지금 1.4.0)");
}

TEST(AppUpdaterTest, AnUnreachableServerIsAskedAgainWithBackOffUntilItAnswers) {
  UpdaterRig rig;
  rig.repo.setLatest(false, "1.5.0");
  rig.repo.refuse();
  AppUpdater& updater = rig.make("1.4.0");
  std::vector<double> asked;  // seconds on the clock when each check began
  std::uint64_t sleepsAtFailure = 0;
  QObject::connect(&updater, &AppUpdater::changed, [&](AppUpdater::Field field) {
    if (field == AppUpdater::Field::state && updater.state().is(State::Kind::checking)) {
      asked.push_back(std::chrono::duration<double>(rig.t->clock->elapsed()).count());
    }
    if (field == AppUpdater::Field::state && updater.state().is(State::Kind::failed)) {
      sleepsAtFailure = rig.t->clock->sleepCalls();
    }
  });
  rig.check();
  // The first attempt of the retry follows at once.
  ASSERT_TRUE(pumpUntil([&] { return asked.size() >= 2 && !updater.state().is(State::Kind::checking); }));
  ASSERT_TRUE(updater.state().is(State::Kind::failed));
  const std::string& text = updater.state().text;
  EXPECT_TRUE(text.starts_with(failedPrefix + "업데이트 서버에 접속하지 못했습니다 (")) << text;
  EXPECT_EQ(text.find("http"), std::string::npos) << text;
  EXPECT_TRUE(updater.lastWasNetwork());
  ASSERT_NE(updater.checkRetry(), nullptr);

  // The driver tries at once and then after about 1, 2 and 4 seconds.
  using Phase = ReconnectMachine::Phase;
  auto phase = [&] { return updater.checkRetry()->phase(); };
  auto settled = [&] { return !updater.state().is(State::Kind::checking) && phase() != Phase::attempting; };
  auto until = [&](std::size_t count) {
    while (asked.size() < count) {
      pumpUntil(settled);
      if (phase() != Phase::waiting) break;
      // The timer thread sleeps the wait set after the failure: move the clock to its end.
      if (!rig.t->clock->waitForSleeps(sleepsAtFailure + 1)) return false;
      rig.t->clock->advance(rig.t->clock->sleeps().back());
      pumpUntil([&] { return phase() != Phase::waiting; });
    }
    pumpUntil(settled);
    return asked.size() >= count;
  };
  ASSERT_TRUE(until(5));
  const double waits[] = {asked[2] - asked[1], asked[3] - asked[2], asked[4] - asked[3]};
  const double nominal[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(waits[i], nominal[i] * 0.8 - 1e-6) << i;
    EXPECT_LE(waits[i], nominal[i] * 1.2 + 1e-6) << i;
  }
  EXPECT_TRUE(updater.state().is(State::Kind::failed));

  // The server comes back: the next attempt finds the version and the attempts stop.
  rig.repo.accept();
  ASSERT_TRUE(until(6));
  EXPECT_EQ(updater.state(), State::available("1.5.0"));
  EXPECT_EQ(updater.checkRetry()->phase(), ReconnectMachine::Phase::idle);
  const std::size_t requests = rig.repo.requestCount();
  rig.advance(60s);
  pumpTurns(5);
  EXPECT_EQ(rig.repo.requestCount(), requests);
  EXPECT_EQ(asked.size(), 6u);
}

TEST(AppUpdaterTest, ALineMoveLooksUpTheOtherLine) {
  struct Case {
    const char* name;
    std::string version;
    std::function<void(FakeUpdateRepository&)> serve;
    State state;
    bool dev = false;  // the source's line afterwards
  };
  const auto lower = UpdateLine::confirmation(*AppVersion::parse("1.4.0-dev.3"), *AppVersion::parse("1.3.0"));
  const Case cases[] = {
      {"release to development", "1.4.0", [](FakeUpdateRepository& r) { r.setLatest(true, "1.5.0-dev.2"); },
       State::moveReady("1.5.0-dev.2", UpdateLine::confirmation(*AppVersion::parse("1.4.0"),
                                                                *AppVersion::parse("1.5.0-dev.2"))),
       true},
      // A lower version is offered all the same, with its warning.
      {"development to a lower release", "1.4.0-dev.3", [](FakeUpdateRepository& r) { r.setLatest(false, "1.3.0"); },
       State::moveReady("1.3.0", lower), false},
      {"the other line is missing", "1.4.0", [](FakeUpdateRepository&) {},
       State::failed("개발판으로 옮길 수 없습니다: 서버에 개발판이 아직 없습니다"), false},
  };
  EXPECT_NE(lower.find("지금보다 낮은 버전입니다."), std::string::npos) << lower;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterRig rig;
    c.serve(rig.repo);
    AppUpdater& updater = rig.make(c.version);
    rig.checkMove();
    EXPECT_EQ(updater.state(), c.state) << updater.state().text;
    EXPECT_EQ(updater.source().has_value(), c.state.is(State::Kind::moveReady));
    if (updater.source()) EXPECT_EQ(updater.source()->dev, c.dev);
    EXPECT_EQ(updater.checkRetry(), nullptr);
  }
}

TEST(AppUpdaterTest, AClickOnTheNoticeOpensTheReleaseFolderOrTheSheet) {
  struct Case {
    const char* name;
    bool tls;
    std::string version;
    bool opens;  // the download folder, else the sheet
  };
  for (const Case& c : {Case{"release over https", true, "1.4.0", true},
                        Case{"release over http", false, "1.4.0", false},
                        Case{"development build over https", true, "1.4.0-dev.3", false}}) {
    SCOPED_TRACE(c.name);
    UpdaterRig rig(FakeUpdateRepository::Options{.tls = c.tls});
    const bool dev = c.version.find("-dev") != std::string::npos;
    rig.repo.setLatest(dev, dev ? "1.4.0-dev.9" : "1.5.0");
    AppUpdater& updater = rig.make(c.version);
    ASSERT_TRUE(rig.quiet());
    ASSERT_TRUE(updater.latest());
    updater.openFromNotice();
    if (c.opens) {
      EXPECT_EQ(rig.t->opener->urls,
                std::vector<std::string>{rig.repo.releaseBase() + "/release/1.5.0"});
      EXPECT_FALSE(updater.showSheet());
    } else {
      EXPECT_TRUE(rig.t->opener->urls.empty());
      EXPECT_TRUE(updater.showSheet());
    }
  }
}

TEST(AppUpdaterTest, AQuietFindLeavesTheOfferedTargetAlone) {
  UpdaterRig rig;
  rig.repo.setLatest(false, "1.5.0");
  AppUpdater& updater = rig.make("1.4.0");
  rig.check();
  ASSERT_EQ(updater.state(), State::available("1.5.0"));
  rig.repo.setLatest(false, "1.6.0");
  ASSERT_TRUE(rig.quiet());
  EXPECT_EQ(updater.notice(), "새 버전이 있습니다: 1.6.0 (지금 1.4.0)");
  EXPECT_EQ(rig.notified->size(), 1u);
  EXPECT_EQ(updater.state(), State::available("1.5.0"));
  EXPECT_EQ(updater.latest()->description(), "1.5.0");

  // A confirmed move keeps its target line too.
  rig.repo.setLatest(true, "1.7.0-dev.1");
  rig.checkMove();
  ASSERT_TRUE(updater.state().is(State::Kind::moveReady));
  rig.advance(AppUpdater::recheckEvery);
  rig.repo.setLatest(false, "1.8.0");
  ASSERT_TRUE(rig.quiet());
  EXPECT_EQ(updater.latest()->description(), "1.7.0-dev.1");
  EXPECT_TRUE(updater.source()->dev);
}

TEST(AppUpdaterTest, AQuietFindDuringAnInstallLeavesItsTargetAlone) {
  // The install's steps set `working`; here the test does.
  class Installing final : public AppUpdater {
   public:
    using AppUpdater::AppUpdater;
    void work() { setState(State::working("내려받는 중…")); }
  };
  UpdaterRig rig;
  rig.repo.setLatest(false, "1.5.0");
  auto parts = AppUpdater::Parts::of(rig.t->env, "1.4.0");
  parts.info = InfoDictionary{{std::string(UpdateSource::infoKey), rig.repo.releaseBase()}};
  auto updater = std::make_unique<Installing>(std::move(parts));
  int ended = 0;
  QObject::connect(updater.get(), &AppUpdater::quietCheckEnded, [&] { ++ended; });
  auto task = updater->check({}, std::nullopt, false);
  ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }));
  updater->work();
  rig.repo.setLatest(false, "1.6.0");
  updater->noticeCheck({}, std::nullopt, false);
  ASSERT_TRUE(pumpUntil([&] { return ended == 1; }));
  EXPECT_EQ(updater->notice(), "새 버전이 있습니다: 1.6.0 (지금 1.4.0)");
  EXPECT_EQ(updater->latest()->description(), "1.5.0");
  EXPECT_EQ(updater->state(), State::working("내려받는 중…"));
}

TEST(AppUpdaterTest, PlainHidesEveryWebAddress) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {
           Case{"접속하지 못했습니다 (http://127.0.0.1:8080/repository/x)", "접속하지 못했습니다 (<url>)"},
           Case{"at https://nexus.example/a?b=c and http://x", "at <url> and <url>"},
           Case{"\"https://a.example/b\" and 'http://c.example/d'", "\"<url>\" and '<url>'"},
           Case{"https://a.example/b\tnext", "<url>\tnext"},
           Case{"no address here: ftp://files.example", "no address here: ftp://files.example"},
           Case{"https://", "<url>"},
           Case{"HTTP://upper.example", "HTTP://upper.example"},
       }) {
    EXPECT_EQ(AppUpdater::plain(UpdateError{c.in}), c.out) << c.in;
  }
}

}  // namespace
}  // namespace quv::test
