// The updater's install against signed releases on the fake repository, into a temporary install root: the
// steps it publishes, the links and folders it leaves, the waiting release of the ready folder and what happens
// when it or the server's bytes were changed, the gates, the download ahead of time, and another quv starting
// beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>

#include "app/model/runtime/preferences.h"
#include "core/settings/app_preferences.h"
#include "core/update/install/ready_folder.h"
#include "install_rig.h"
#include "updater_rig.h"

namespace quv::test {
namespace {

using app::AppUpdater;
using State = AppUpdater::State;

const std::string kDownloading = "내려받는 중…";
const std::string kVerifying = "서명을 확인하는 중…";
const std::string kInstalling = "설치하는 중…";
const std::string kRestarting = "1.5.0으로 다시 시작합니다…";

// Gives each test a fake repository offering a signed stable 1.5.0 and a temporary install root
// running 1.4.0. The usual order is make(), offer(), then install(), because an install acts only
// on a release the state offers. The signing key is shared by the suite, while everything else is
// built anew for each test.
class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer = new ReleaseSigner; }
  static void TearDownTestSuite() { delete signer; }

  InstallTest() {
    // The first argument chooses the channel: false is the stable one, true the development one.
    rig.repo.setLatest(false, "1.5.0");
    archive = publishRelease(rig.repo, *signer, "1.5.0");
  }

  // Each call replaces the updater, so a reference returned by an earlier call is no longer valid.
  RecordingUpdater& make(std::string version = "1.4.0") {
    auto parts = AppUpdater::Parts::of(rig.t->env, std::move(version));
    // This entry points the updater at the fake repository for both its checks and its downloads.
    parts.info = InfoDictionary{{std::string(UpdateSource::infoKey), rig.repo.releaseBase()}};
    updater = std::make_unique<RecordingUpdater>(installParts(std::move(parts), root, *signer));
    return *updater;
  }
  // The user's check, which offers 1.5.0.
  void offer() {
    // The pump drives the event loop until the coroutine has finished. A failed assertion leaves
    // only this helper, and the test itself carries on.
    auto task = updater->check({}, std::nullopt, false);
    ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }));
    ASSERT_EQ(updater->state(), State::available("1.5.0"));
  }
  void install(std::optional<std::string> resume = std::nullopt) {
    // The callback writes into the same list as the published steps, so a test can see where it
    // falls between the restart message and the relaunch.
    auto task = updater->install(std::move(resume), [this]() -> QCoro::Task<> {
      updater->events.push_back("beforeRelaunch");
      co_return;
    });
    ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }, std::chrono::seconds(30)));
  }
  std::filesystem::path data() const { return rig.t->env.paths.dataRoot; }
  // Counts requests for archives only, leaving out the checksum and signature files, so that a
  // test can tell whether the release itself was asked for.
  std::size_t archiveRequests() const {
    std::size_t count = 0;
    for (const auto& target : rig.repo.targets()) count += target.ends_with(".tar.gz") ? 1 : 0;
    return count;
  }
  std::optional<JSONValue> resume() const {
    return rig.t->env.preferences->value(app_preferences::resumeSessionKey);
  }
  void expectUnchanged() const {
    EXPECT_EQ(root.link("current"), "versions/1.4.0");
    EXPECT_EQ(namesIn(root.root() / "versions"), std::vector<std::string>{"1.4.0"});
    // The lock file may stay; nothing else is new.
    auto entries = root.entries();
    // Taking out the lock file lets one comparison serve both failures that came before the lock
    // was made and failures that came after.
    std::erase(entries, ".lock");
    EXPECT_EQ(entries, (std::vector<std::string>{"current", "versions"}));
  }

  static ReleaseSigner* signer;
  UpdaterRig rig;
  InstallRoot root;
  std::string archive;
  // Declared last and so destroyed first, while the root and the rig it works with still exist.
  std::unique_ptr<RecordingUpdater> updater;
};
ReleaseSigner* InstallTest::signer = nullptr;

TEST_F(InstallTest, AFreshDownloadIsProvenInstalledAndRelaunchedThroughCurrent) {
  make();
  offer();
  install("session-7");
  // The list is compared whole, so a missing, repeated or reordered step fails. The program to
  // start is named through the current link, which by then leads to 1.5.0.
  EXPECT_EQ(updater->events, (std::vector<std::string>{kDownloading, kVerifying, kInstalling, kRestarting,
                                                       "beforeRelaunch",
                                                       "relaunch " + (root.root() / "current/bin/quv").string()}));
  EXPECT_EQ(updater->relaunchLog, data() / "update-relaunch.log");
  EXPECT_EQ(root.link("current"), "versions/1.5.0");
  // The replaced version stays on disk and previous points to it, so both version folders are
  // expected below.
  EXPECT_EQ(root.link("previous"), "versions/1.4.0");
  EXPECT_EQ(namesIn(root.root() / "versions"), (std::vector<std::string>{"1.4.0", "1.5.0"}));
  // Reading through the link checks that it leads to an unpacked release and not merely that its
  // text is right.
  EXPECT_EQ(root.dir.read("quv/current/VERSION"), "1.5.0\n");
  // No work folder, no incoming folder, no ready folder left.
  EXPECT_EQ(root.entries(), (std::vector<std::string>{".lock", "current", "previous", "versions"}));
  EXPECT_FALSE(std::filesystem::exists(ReadyFolder::folder(data())));
  // The session id passed to install() is saved in the preferences, where the restarted program
  // can find it.
  EXPECT_EQ(resume(), JSONValue("session-7"));

  // Without a session to reopen, an older saved one goes.
  InstallRoot again;
  rig.t->env.preferences->setText(app_preferences::resumeSessionKey, "old");
  auto parts = AppUpdater::Parts::of(rig.t->env, "1.4.0");
  parts.info = InfoDictionary{{std::string(UpdateSource::infoKey), rig.repo.releaseBase()}};
  // A second root still at 1.4.0 takes the place of the first, which now runs 1.5.0.
  updater = std::make_unique<RecordingUpdater>(installParts(std::move(parts), again, *signer));
  offer();
  install();
  EXPECT_EQ(again.link("current"), "versions/1.5.0");
  EXPECT_FALSE(resume());
}

TEST_F(InstallTest, AWaitingReleaseGoesStraightToInstallingAndAChangedOneIsDownloadedAfresh) {
  make();
  offer();
  // The release must be offered first, because source() and latest() are dereferenced here.
  // Filling the folder now means that the install finds the archive already waiting.
  ASSERT_TRUE(ReadyFolder::fill(data(), *updater->source(), *updater->latest(), {signer->publicKey()}));
  // Taken after the folder is filled, since filling it downloads the archive too. An unchanged
  // count then shows that the install used the waiting copy.
  const std::size_t before = archiveRequests();
  install();
  EXPECT_EQ(updater->events[0], kInstalling);
  EXPECT_EQ(updater->events[1], kRestarting);
  EXPECT_EQ(archiveRequests(), before);
  EXPECT_EQ(root.link("current"), "versions/1.5.0");
  EXPECT_FALSE(std::filesystem::exists(ReadyFolder::folder(data())));
}

TEST_F(InstallTest, AReadyArchiveChangedAfterItsMarkerIsRemovedAndTheReleaseDownloadedAgain) {
  make();
  offer();
  ASSERT_TRUE(ReadyFolder::fill(data(), *updater->source(), *updater->latest(), {signer->publicKey()}));
  const auto ready = ReadyFolder::find(data(), *updater->latest());
  ASSERT_TRUE(ready);
  std::string changed = archive;
  // Flipping one bit keeps the length the same, so a comparison of sizes would not notice, only a
  // check of the contents.
  changed[changed.size() / 3] ^= 0x20;
  // write() takes a path inside its own temporary folder, so the archive's place under the data
  // root is expressed relative to that.
  root.dir.write(std::filesystem::relative(ready->archive, root.dir.path()), changed);
  ASSERT_TRUE(ReadyFolder::find(data(), *updater->latest()));  // the marker still says so
  install();
  // Step 0 is the attempt with the waiting archive. When that is rejected, steps 1 to 4 are a
  // complete download and install, so the installing text appears twice.
  EXPECT_EQ(updater->events[0], kInstalling);
  EXPECT_EQ(std::vector<std::string>(updater->events.begin() + 1, updater->events.begin() + 5),
            (std::vector<std::string>{kDownloading, kVerifying, kInstalling, kRestarting}));
  EXPECT_EQ(root.link("current"), "versions/1.5.0");
  EXPECT_EQ(root.dir.read("quv/current/VERSION"), "1.5.0\n");
  EXPECT_FALSE(std::filesystem::exists(ReadyFolder::folder(data())));
}

TEST_F(InstallTest, FailuresLeaveTheRunningVersionAsItWas) {
  const std::string folder = FakeUpdateRepository::versionPath(false, "1.5.0");
  struct Case {
    std::string what;
    // Runs after the offer, so the check still succeeds and the trouble first shows during the
    // install.
    std::function<void()> arrange;
    std::string failure;  // the state's whole text
    bool archiveAsked;
  };
  // The altered and the missing archive are both requested before they fail. Without a signature
  // nothing vouches for the checksums, so that install ends before the archive is asked for.
  const std::vector<Case> cases = {
      {"altered bytes", [&] { rig.repo.put(folder + "/" + UpdateSource::artifactName(*AppVersion::parse("1.5.0")),
                                           archive + "tampered"); },
       "내려받지 못했습니다: 내려받은 파일의 SHA-256이 맞지 않습니다. 지금 버전은 그대로입니다.", true},
      {"no signature", [&] { rig.repo.setStatus(folder + "/sha256sums.txt.sig", 404); },
       "내려받지 못했습니다: 업데이트의 서명 파일(sha256sums.txt.sig)이 없어 설치하지 않았습니다. 지금 버전은 "
       "그대로입니다.",
       false},
      {"archive missing", [&] { rig.repo.setStatus(folder + "/" + UpdateSource::artifactName(*AppVersion::parse("1.5.0")), 500); },
       "내려받지 못했습니다: quv-linux_1.5.0_x86_64.tar.gz를 받지 못했습니다 (500). 지금 버전은 그대로입니다.", true},
  };
  for (const Case& c : cases) {
    // Each round begins by undoing the last one: publishing again replaces altered bytes, and a
    // status of 0 lifts the error set on a path.
    publishRelease(rig.repo, *signer, "1.5.0");
    rig.repo.setStatus(folder + "/sha256sums.txt.sig", 0);
    rig.repo.setStatus(folder + "/" + UpdateSource::artifactName(*AppVersion::parse("1.5.0")), 0);
    make();
    offer();
    c.arrange();
    const std::size_t before = archiveRequests();
    install();
    EXPECT_EQ(updater->state(), State::failed(c.failure)) << c.what;
    // The count may have grown in earlier rounds, so only the change since this round's offer is
    // compared.
    EXPECT_EQ(archiveRequests() > before, c.archiveAsked) << c.what;
    EXPECT_TRUE(std::find(updater->events.begin(), updater->events.end(), kRestarting) == updater->events.end());
    expectUnchanged();
  }
}

TEST_F(InstallTest, AQuitWhileUnpackingStopsTheWorkBeforeTheNextEntry) {
  // The hook counts on the worker's thread while the test reads the number on its own, so the
  // counter is atomic.
  std::atomic<int> entries{0};
  std::promise<void> quit;
  // The hook keeps a copy of this future, which a plain std::future would not allow.
  std::shared_future<void> quitDone = quit.get_future().share();
  auto parts = AppUpdater::Parts::of(rig.t->env, "1.4.0");
  parts.info = InfoDictionary{{std::string(UpdateSource::infoKey), rig.repo.releaseBase()}};
  parts.installHooks.afterEntry = [&entries, quitDone](std::string_view, const std::filesystem::path&) {
    // The first entry is written; the worker waits here until the app has gone.
    if (entries.fetch_add(1) == 0) quitDone.wait();
  };
  updater = std::make_unique<RecordingUpdater>(installParts(std::move(parts), root, *signer));
  offer();
  auto task = updater->install(std::nullopt, {});
  // A count of 1 means that the worker has written its first entry and is held in the hook, so the
  // quit surely comes in the middle of unpacking.
  ASSERT_TRUE(pumpUntil([&] { return entries.load() == 1; }, std::chrono::seconds(30)));
  // The promise is kept only after this line, so the destructor must not wait for the worker. If
  // it did, each would wait for the other and the test would hang.
  updater.reset();
  quit.set_value();
  // The worker ends by itself and takes its incoming folder with it.
  ASSERT_TRUE(pumpUntil([&] { return namesIn(root.root() / "versions") == std::vector<std::string>{"1.4.0"}; },
                        std::chrono::seconds(30)));
  // Still 1 after the worker was let go: it saw the quit before writing a second entry.
  EXPECT_EQ(entries.load(), 1);
  expectUnchanged();
}

TEST_F(InstallTest, AnotherQuvStartingDuringTheDownloadLeavesItAndTheVersionsStillRunning) {
  // An older quv still runs from 1.3.0, which is neither current nor previous; nothing runs 1.2.0.
  for (const std::string version : {"1.2.0", "1.3.0"}) {
    root.dir.write("quv/versions/" + version + "/VERSION", version + "\n");
    root.dir.write("quv/versions/" + version + "/bin/quv", "#!/bin/sh\n");
  }
  auto olderParts = AppUpdater::Parts::of(rig.t->env, "1.3.0");
  // As long as this updater lives, 1.3.0 counts as in use, although no link points to it.
  olderParts.program = root.root() / "versions/1.3.0/bin/quv";
  auto older = std::make_unique<AppUpdater>(std::move(olderParts));
  make();
  offer();
  const std::string archivePath = FakeUpdateRepository::versionPath(false, "1.5.0") + "/" +
                                  UpdateSource::artifactName(*AppVersion::parse("1.5.0"));
  // The server holds back the archive, and the wait below sees the request arrive, so the clean-up
  // runs while the download is really open.
  rig.repo.hold(archivePath);
  auto task = updater->install(std::nullopt, {});
  ASSERT_TRUE(pumpUntil([&] {
    const auto targets = rig.repo.targets();
    return std::find(targets.begin(), targets.end(), archivePath) != targets.end();
  }));
  // The start-up clean-up of a second quv, in a process of its own.
  auto tidy = [&](const std::string& running) {
    const std::string command = "'" INSTALL_TIDY_PATH "' '" + root.root().string() + "' " + running;
    const int status = std::system(command.c_str());
    // std::system() returns a wait status, not an exit code. A command that did not exit normally
    // becomes -1, which fails the comparison with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(tidy("1.4.0"), 0);
  // 1.2.0 goes because nothing links to it or runs it. 1.3.0 is kept by the older updater and
  // 1.4.0 is current.
  EXPECT_EQ(namesIn(root.root() / "versions"), (std::vector<std::string>{"1.3.0", "1.4.0"}));
  const auto entries = root.entries();
  // The open install's own work folder must survive the clean-up, or the download would have
  // nowhere to end.
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const std::string& name) { return name.starts_with(".work-"); }), 1);
  // The download goes on and ends in the install.
  rig.repo.release();
  ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }, std::chrono::seconds(30)));
  EXPECT_EQ(updater->state(), State::working(kRestarting));
  EXPECT_EQ(root.link("current"), "versions/1.5.0");
  EXPECT_EQ(root.entries(), (std::vector<std::string>{".lock", "current", "previous", "versions"}));
  // Once the older quv has quit, its version goes at the next start.
  older.reset();
  ASSERT_EQ(tidy("1.5.0"), 0);
  // 1.4.0 stays because previous points to it since the install. 1.3.0 was neither linked nor,
  // after the reset, in use.
  EXPECT_EQ(namesIn(root.root() / "versions"), (std::vector<std::string>{"1.4.0", "1.5.0"}));
}

TEST_F(InstallTest, AProgramThatIsNoWritableInstallAsksNothingAndMakesNothing) {
  // A build tree.
  {
    auto parts = AppUpdater::Parts::of(rig.t->env, "1.4.0");
    parts.info = InfoDictionary{{std::string(UpdateSource::infoKey), rig.repo.releaseBase()}};
    // This program path does not lie in a versions folder of an install, which is what makes the
    // updater refuse.
    parts.program = root.dir.path() / "build/default/src/app/program/quv";
    parts.releaseKeys = std::vector<std::string>{signer->publicKey()};
    updater = std::make_unique<RecordingUpdater>(std::move(parts));
  }
  offer();
  // Counted after the offer, whose check makes requests of its own. From here on the refusal must
  // come without asking the server anything.
  const std::size_t before = rig.repo.requestCount();
  install();
  EXPECT_EQ(updater->state(), State::failed("설치된 quv(~/.local/opt/quv)로 실행할 때만 업데이트할 수 있습니다."));
  EXPECT_EQ(rig.repo.requestCount(), before);
  EXPECT_EQ(root.entries(), (std::vector<std::string>{"current", "versions"}));

  // Someone else's install.
  make();
  offer();
  // Giving a folder to another user needs root rights, so this assertion fails in an ordinary
  // account. The change is not recursive: only the install root gets the new owner, yet the
  // refusal names the versions folder below it.
  ASSERT_EQ(chown(root.root().c_str(), 65534, 65534), 0);
  install();
  EXPECT_EQ(updater->state(),
            State::failed((root.root() / "versions").string() + "에 쓸 수 없습니다. 새 버전을 직접 내려받아 설치하세요."));
  EXPECT_EQ(root.entries(), (std::vector<std::string>{"current", "versions"}));
}

TEST_F(InstallTest, OnlyTheVersionOfferedInTheStateIsInstalled) {
  make();
  // The quiet check found 1.5.0, but nothing offers it: the state is still idle.
  int ended = 0;
  QObject::connect(updater.get(), &AppUpdater::quietCheckEnded, [&] { ++ended; });
  updater->noticeCheck({}, std::nullopt, false);
  ASSERT_TRUE(pumpUntil([&] { return ended == 1; }));
  // The release is known to the updater at this point, which shows that install() goes by the
  // state and not by latest().
  ASSERT_EQ(updater->latest()->description(), "1.5.0");
  const std::size_t before = rig.repo.requestCount();
  install();
  EXPECT_EQ(updater->state(), State::idle());
  EXPECT_TRUE(updater->events.empty());
  EXPECT_EQ(rig.repo.requestCount(), before);
  EXPECT_EQ(root.link("current"), "versions/1.4.0");
}

TEST_F(InstallTest, APrefetchRunsAloneAndNeverWhileAnInstallWorks) {
  make();
  offer();
  // The leading slash and the match at the end of the target keep sha256sums.txt.sig out of the
  // count for sha256sums.txt.
  auto count = [&](std::string_view suffix) {
    std::size_t n = 0;
    for (const auto& target : rig.repo.targets()) n += target.ends_with(suffix) ? 1 : 0;
    return n;
  };
  auto first = updater->prefetch(*updater->source(), *updater->latest());
  EXPECT_TRUE(updater->prefetching());
  auto second = updater->prefetch(*updater->source(), *updater->latest());
  // The second call ends at once instead of queueing behind the first, and the counts of one below
  // confirm that it downloaded nothing.
  EXPECT_TRUE(second.isReady());
  ASSERT_TRUE(pumpUntil([&] { return first.isReady(); }));
  EXPECT_FALSE(updater->prefetching());
  EXPECT_EQ(count("/sha256sums.txt"), 1u);
  EXPECT_EQ(count(".tar.gz"), 1u);
  ASSERT_TRUE(ReadyFolder::find(data(), *updater->latest()));

  // An install under way: no prefetch starts (it would remove the ready folder the install reads).
  ReadyFolder::remove(data());
  auto task = updater->install(std::nullopt, {});
  // The state changes within the call to install(), before the event loop turns again, so there is
  // no gap in which a prefetch could slip in.
  ASSERT_TRUE(updater->state().is(State::Kind::working));
  auto during = updater->prefetch(*updater->source(), *updater->latest());
  EXPECT_TRUE(during.isReady());
  EXPECT_FALSE(updater->prefetching());
  ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }, std::chrono::seconds(30)));
  // One request came from the first prefetch and one from the install, whose ready folder had been
  // emptied. A prefetch started in between would have made it three.
  EXPECT_EQ(count("/sha256sums.txt"), 2u);
  EXPECT_EQ(root.link("current"), "versions/1.5.0");
}

TEST_F(InstallTest, TheQuietCheckOfADevelopmentBuildFillsTheReadyFolderOnce) {
  // This local archive hides the fixture's member of the same name, which holds the stable
  // release.
  const std::string archive = packRelease(releaseTree("1.5.0-dev.2"));
  const AppVersion dev = *AppVersion::parse("1.5.0-dev.2");
  rig.repo.setLatest(true, "1.5.0-dev.2");
  rig.repo.publish(true, "1.5.0-dev.2", UpdateSource::artifactName(dev), archive, *signer);
  make("1.5.0-dev.1");
  auto& u = *updater;
  const int before = rig.quietEnded;
  QObject::connect(&u, &AppUpdater::quietCheckEnded, [&] { ++rig.quietEnded; });
  u.noticeCheck({}, std::nullopt, false);
  ASSERT_TRUE(pumpUntil([&] { return rig.quietEnded > before; }));
  // The end of the quiet check does not mean that the download it started is done, so that is
  // waited for separately.
  ASSERT_TRUE(pumpUntil([&] { return !u.prefetching(); }));
  auto ready = ReadyFolder::find(data(), dev);
  ASSERT_TRUE(ready);
  // Downloading ahead of time offers nothing to the user: the state stays idle although the
  // release is ready.
  EXPECT_EQ(u.state(), State::idle());
  // Waiting already: a second prefetch asks nothing.
  const std::size_t asked = rig.repo.requestCount();
  auto again = u.prefetch(*u.source(), dev);
  ASSERT_TRUE(pumpUntil([&] { return again.isReady(); }));
  EXPECT_EQ(rig.repo.requestCount(), asked);
  // Switched off in the settings: none.
  ReadyFolder::remove(data());
  // The record left by the first check is removed along with the ready folder, so the second check
  // starts as if none had been made.
  std::filesystem::remove(data() / "update-check-dev.json");
  u.noticeCheck(settingsWith(JSONObject{{"ui", JSONValue(JSONObject{{"autoUpdateDownload", JSONValue(false)}})}}),
                std::nullopt, false);
  ASSERT_TRUE(pumpUntil([&] { return rig.quietEnded > before + 1; }));
  // A few more turns of the event loop give a prefetch started by mistake the chance to show
  // itself before the checks.
  pumpTurns(5);
  EXPECT_FALSE(u.prefetching());
  EXPECT_FALSE(std::filesystem::exists(ReadyFolder::folder(data())));
}

}  // namespace
}  // namespace quv::test
