// The update helper from the updater's side. The install at quit: the gates (a development build with the
// switch on, an install this program may replace), the release it picks from the ready folder, the helper it
// starts and what it notes, and, with the real helper over a stand-in app, the whole road to the swapped
// `current`. The relaunch, with the real helper, to the new `current` program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "core/update/helper/helper_rig.h"
#include "install_rig.h"
#include "support/ready_release.h"
#include "updater_rig.h"

namespace quv::test {
namespace {

using app::AppUpdater;

LoadedSettings autoInstall(bool on) {
  return settingsWith(JSONObject{{"ui", JSONValue(JSONObject{{"autoUpdateInstall", JSONValue(on)}})}});
}

class InstallOnQuit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer = new ReleaseSigner; }
  static void TearDownTestSuite() { delete signer; }

  // An updater running as the root's program, whose helper starts are recorded (and, with `run`, done).
  AppUpdater& make(std::string version, std::function<std::expected<pid_t, LaunchError>(const ProcessSpec&)> run = {}) {
    auto parts = installParts(AppUpdater::Parts::of(rig.t->env, std::move(version)), root, *signer);
    parts.clock = nullptr;  // it checks nothing
    parts.helper = QUV_UPDATE_HELPER_PATH;
    parts.spawn = [this, run](const ProcessSpec& spec) -> std::expected<pid_t, LaunchError> {
      spawned.push_back(spec.argv);
      if (run) return run(spec);
      return 4'000'000;
    };
    updater = std::make_unique<AppUpdater>(std::move(parts));
    return *updater;
  }
  std::filesystem::path data() const { return rig.t->env.paths.dataRoot; }
  std::filesystem::path log() const { return data() / AppUpdater::relaunchLogName; }
  std::vector<std::string> logLines() const {
    HelperRun view;
    std::filesystem::copy_file(log(), view.log());
    return view.lines();
  }

  static ReleaseSigner* signer;
  UpdaterRig rig;
  InstallRoot root;
  std::unique_ptr<AppUpdater> updater;
  std::vector<std::vector<std::string>> spawned;
};
ReleaseSigner* InstallOnQuit::signer = nullptr;

TEST_F(InstallOnQuit, TheHighestWaitingReleaseGoesToTheHelperWithTheKeys) {
  writeReadyRelease(data(), "1.1.0-dev.5", *signer);
  writeReadyRelease(data(), "1.2.0-dev.1", *signer);
  make("1.1.0-dev.2").installOnQuit(autoInstall(true));
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned.front(),
            (std::vector<std::string>{QUV_UPDATE_HELPER_PATH, "auto-install", root.program().string(), data().string(),
                                      "1.2.0-dev.1", "--key", signer->publicKey()}));
  EXPECT_EQ(logLines(), std::vector<std::string>{"auto-install of 1.2.0-dev.1 is waiting for the app to quit"});
}

TEST_F(InstallOnQuit, NoHelperWithoutTheSwitchADevelopmentBuildOrAnInstallItMayReplace) {
  struct Case {
    const char* name;
    std::string version;
    bool on;
    bool foreignOwner = false;
  };
  for (const Case& c : {Case{"the switch off", "1.1.0-dev.2", false}, Case{"a release build", "1.1.0", true},
                        Case{"an unknown version", "", true},
                        Case{"an install owned by someone else", "1.1.0-dev.2", true, true}}) {
    SCOPED_TRACE(c.name);
    spawned.clear();
    writeReadyRelease(data(), "1.2.0-dev.1", *signer);
    writeReadyRelease(data(), "1.2.0", *signer);
    if (c.foreignOwner) ASSERT_EQ(chown((root.root() / "versions").c_str(), 65534, 65534), 0);
    make(c.version).installOnQuit(autoInstall(c.on));
    EXPECT_TRUE(spawned.empty());
    EXPECT_FALSE(std::filesystem::exists(log()));
    ASSERT_EQ(chown((root.root() / "versions").c_str(), 0, 0), 0);
  }
}

TEST_F(InstallOnQuit, AHelperThatCannotStartIsNoted) {
  writeReadyRelease(data(), "1.2.0-dev.1", *signer);
  make("1.1.0-dev.2", [](const ProcessSpec&) -> std::expected<pid_t, LaunchError> {
    return std::unexpected(LaunchError{ENOENT});
  }).installOnQuit(autoInstall(true));
  EXPECT_EQ(logLines(),
            std::vector<std::string>{"could not start the auto-install helper: No such file or directory"});
}

TEST_F(InstallOnQuit, OnceTheAppHasGoneTheHelperSwapsCurrentAndStartsNothing) {
  writeReadyRelease(data(), "1.2.0-dev.1", *signer);
  // The helper watches a stand-in for this process, which then quits.
  Child app(appSpec());
  std::unique_ptr<Child> helper;
  make("1.1.0-dev.2", [&](const ProcessSpec& spec) -> std::expected<pid_t, LaunchError> {
    ProcessSpec forApp = spec;
    forApp.inheritedFd = app.fd;
    helper = std::make_unique<Child>(forApp);
    return helper->pid;
  }).installOnQuit(autoInstall(true));
  ASSERT_TRUE(helper);
  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(helper->exitStatus(), 0);
  EXPECT_EQ(logLines(), (std::vector<std::string>{"auto-install of 1.2.0-dev.1 is waiting for the app to quit",
                                                  "auto-install: installed"}));
  EXPECT_EQ(root.link("current"), "versions/1.2.0-dev.1");
  EXPECT_FALSE(std::filesystem::exists(ReadyFolder::folder(data())));
}

// In a child with a mount namespace of its own, the install root bound onto itself read-only: the gate's text,
// and no helper at quit. The child's exit status: 0 when so, 2 when not, 77 when no namespace could be made.
TEST_F(InstallOnQuit, AReadOnlyInstallGetsNoHelper) {
  writeReadyRelease(data(), "1.2.0-dev.1", *signer);
  AppUpdater& u = make("1.1.0-dev.2");
  const std::filesystem::path mountPoint = root.root();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(mountPoint.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, mountPoint.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      _exit(77);
    }
    auto location = InstallLocation::writable(root.program(), geteuid());
    const bool said = !location && location.error().message ==
                                       "읽기 전용 위치에서 실행 중입니다. quv를 ~/.local/opt/quv에 설치한 뒤 업데이트하세요.";
    u.installOnQuit(autoInstall(true));
    _exit(said && spawned.empty() ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The same updater outside the namespace, on the writable root, starts it.
  u.installOnQuit(autoInstall(true));
  EXPECT_EQ(spawned.size(), 1u);
}

TEST_F(InstallOnQuit, TheRelaunchStartsTheCurrentProgramOnceTheAppHasGone) {
  const std::string out = (root.dir.path() / "started").string();
  root.dir.write("quv/versions/1.5.0/bin/quv",
                 "#!/bin/sh\necho \"started 1.5.0 ${QUV_DEVCHECK_RELAUNCH-unset}\" > '" + out + "'\n");
  std::filesystem::permissions(root.root() / "versions/1.5.0/bin/quv", std::filesystem::perms::owner_all);
  std::filesystem::remove(root.root() / "current");
  std::filesystem::create_directory_symlink("versions/1.5.0", root.root() / "current");
  Child app(appSpec());
  std::unique_ptr<Child> helper;
  int quits = 0;
  AppUpdater& u = make("1.4.0", [&](const ProcessSpec& spec) -> std::expected<pid_t, LaunchError> {
    ProcessSpec forApp = spec;
    forApp.inheritedFd = app.fd;
    forApp.env = currentEnvironment();
    (*forApp.env)["QUV_DEVCHECK_RELAUNCH"] = "1";
    helper = std::make_unique<Child>(forApp);
    return helper->pid;
  });
  u.setTerminate([&quits] { ++quits; });
  u.relaunch("/elsewhere/quv", log());
  EXPECT_EQ(quits, 0);  // on the next turn
  ASSERT_TRUE(pumpUntil([&] { return quits == 1; }));
  EXPECT_EQ(AppUpdater::quitLog(), log());
  ASSERT_TRUE(helper);
  ASSERT_TRUE(waitForFile(log()));
  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(helper->exitStatus(), 0);
  ASSERT_TRUE(waitForFile(out));
  EXPECT_EQ(root.dir.read("started"), "started 1.5.0 unset\n");
  // The app's own line and the helper's first one race; the helper's come in order.
  auto lines = logLines();
  const auto own = std::find(lines.begin(), lines.end(), "app: quitting for the restart");
  ASSERT_NE(own, lines.end());
  lines.erase(own);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with(" to quit, then open " + (root.root() / "current/bin/quv").string())) << lines[1];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"the app quit", "opened (try 1)"}));
  AppUpdater::setQuitLog(std::nullopt);
}

TEST_F(InstallOnQuit, TheStartTidiesTheInstall) {
  root.dir.write("quv/versions/.incoming-1/VERSION", "x");
  root.dir.write("quv/versions/1.0.0/VERSION", "1.0.0\n");
  root.dir.write("quv/.work-2/archive", "x");
  make("1.4.0").tidyInstall();
  ASSERT_TRUE(pumpUntil([&] { return test::namesIn(root.root() / "versions").size() == 1; }));
  EXPECT_EQ(root.entries(), (std::vector<std::string>{".lock", "current", "versions"}));
}

}  // namespace
}  // namespace quv::test
