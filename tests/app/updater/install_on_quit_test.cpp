// The install at quit from the updater's side: the gates (a development build with the switch on, an install
// this program may replace), the release it picks from the ready folder, the helper it starts and what it
// notes, and, with the real helper over a stand-in app, the whole road to the swapped `current`.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
