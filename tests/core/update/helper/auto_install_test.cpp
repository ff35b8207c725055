// The install at quit as the helper runs it, over real processes: the waiting release installed once the app
// has gone, nothing touched while the app stays, and a waiting archive whose bytes are not the signed ones
// refused (and removed) with the install as it was.
#include "core/update/helper/auto_install.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "core/update/install/ready_folder.h"
#include "helper_rig.h"
#include "support/ready_release.h"

namespace quv {
namespace {

using test::Child;

// Each test gets a fresh fixture, so a temporary folder of its own holding one installed version,
// 1.4.0, with `current` pointing at it. Only the signer is shared by the whole suite.
class AutoInstall : public ::testing::Test {
 protected:
  // One signer serves both sides: makeReady() signs with it and start() hands its public key to
  // the helper, so an untampered release passes the signature check.
  static void SetUpTestSuite() { signer = new test::ReleaseSigner; }
  static void TearDownTestSuite() { delete signer; }

  AutoInstall() {
    run.dir.write("quv/versions/1.4.0/VERSION", "1.4.0\n");
    run.dir.write("quv/versions/1.4.0/bin/quv", "#!/bin/sh\necho quv 1.4.0\n");
    // The link's target is relative and stored as written, which is why current() gives
    // "versions/1.4.0" and not a path in the temporary folder.
    std::filesystem::create_directory_symlink("versions/1.4.0", root() / "current");
  }
  std::filesystem::path root() const { return run.dir.path() / "quv"; }
  std::filesystem::path data() const { return run.dir.path() / "data"; }
  std::string current() const { return std::filesystem::read_symlink(root() / "current").string(); }
  bool ready() const { return std::filesystem::exists(ReadyFolder::folder(data())); }

  void makeReady(bool tamper = false) { test::writeReadyRelease(data(), "1.5.0", *signer, tamper); }
  std::unique_ptr<Child> start(const Child& app, std::string quitWait = "20000") {
    return run.start(app, {"auto-install", (root() / "versions/1.4.0/bin/quv").string(), data().string(), "1.5.0",
                           "--key", signer->publicKey(), "--quit-wait", std::move(quitWait)});
  }

  static test::ReleaseSigner* signer;
  test::HelperRun run;
};
test::ReleaseSigner* AutoInstall::signer = nullptr;

TEST_F(AutoInstall, TheWaitingReleaseIsInstalledOnceTheAppHasGoneAndNothingIsStarted) {
  makeReady();
  Child app(test::appSpec());
  // The helper starts while the app still runs. After the SIGTERM nobody reaps the app until `app`
  // is destroyed, so its pid still exists as a zombie when the helper finishes; the end has to be
  // seen on the process descriptor.
  auto helper = start(app);
  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(helper->exitStatus(), 0);
  EXPECT_EQ(run.lines(), std::vector<std::string>{"auto-install: installed"});
  EXPECT_EQ(current(), "versions/1.5.0");
  EXPECT_EQ(std::filesystem::read_symlink(root() / "previous"), "versions/1.4.0");
  EXPECT_FALSE(ready());
}

TEST_F(AutoInstall, AnAppThatStaysPastTheLimitChangesNothing) {
  makeReady();
  Child app(test::appSpec());
  // The limit is far shorter than the app's 60 second sleep, so the wait must run out first.
  auto helper = start(app, "200");
  EXPECT_EQ(helper->exitStatus(), 1);
  EXPECT_TRUE(app.alive());
  EXPECT_EQ(run.lines(), std::vector<std::string>{"auto-install: the app did not quit; not installing"});
  EXPECT_EQ(current(), "versions/1.4.0");
  // The release is still waiting, so a missed quit does not use it up.
  EXPECT_TRUE(ready());
}

TEST_F(AutoInstall, ATamperedArchiveIsRefusedAndRemoved) {
  makeReady(true);
  Child app(test::appSpec());
  ::kill(app.pid, SIGKILL);
  // The app was killed before the helper starts, so the wait cannot be what fails: exit status 1
  // here comes from the archive.
  auto helper = start(app);
  EXPECT_EQ(helper->exitStatus(), 1);
  EXPECT_EQ(run.lines(), std::vector<std::string>{"auto-install: check or copy failed"});
  EXPECT_EQ(current(), "versions/1.4.0");
  // No 1.5.0 folder may stay behind beside the running version.
  EXPECT_EQ(test::namesIn(root() / "versions"), std::vector<std::string>{"1.4.0"});
  EXPECT_FALSE(ready());
}

}  // namespace
}  // namespace quv
