// The relaunch helper as the app starts it, over real processes: the app's end awaited on its process
// descriptor, an app that will not quit ended by force, a program that will not start tried three times,
// and the helper's independence from the app's child groups.
#include "core/update/helper/relaunch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "engine/proc/child_group.h"
#include "helper_rig.h"

namespace quv {
namespace {

using test::Child;
using test::HelperRun;

struct RelaunchRun : HelperRun {
  // The new version's program: it writes what started and whether it saw the development relaunch variable.
  std::filesystem::path target() {
    const std::string out = (dir.path() / "started").string();
    return dir.write("root/versions/1.5.0/bin/quv",
                     "#!/bin/sh\necho \"started 1.5.0 ${QUV_DEVCHECK_RELAUNCH-unset}\" > '" + out + "'\n");
  }
  std::vector<std::string> shortWaits(std::string target) {
    return {"relaunch", std::move(target), "--quit-wait", "300", "--term-wait", "300", "--kill-wait", "2000",
            "--retry-wait", "50"};
  }
};

TEST(Relaunch, TheProgramStartsOnceTheAppHasQuitWithoutTheDevelopmentRelaunch) {
  RelaunchRun run;
  const auto target = run.target();
  std::filesystem::permissions(target, std::filesystem::perms::owner_all);
  Child app(test::appSpec());
  ASSERT_GT(app.fd, 0);
  const pid_t pid = app.pid;
  Environment env = currentEnvironment();
  env["QUV_DEVCHECK_RELAUNCH"] = "1";
  auto helper = run.start(app, {"relaunch", target.string(), "--quit-wait", "20000"}, env);
  ASSERT_TRUE(test::waitForFile(run.log()));  // the helper is waiting
  ::kill(app.pid, SIGTERM);                   // the app quits by itself
  EXPECT_EQ(app.exitStatus(), 128 + SIGTERM);
  EXPECT_EQ(helper->exitStatus(), 0);
  ASSERT_TRUE(test::waitForFile(run.dir.path() / "started"));
  EXPECT_EQ(run.dir.read("started"), "started 1.5.0 unset\n");
  EXPECT_EQ(run.lines(), (std::vector<std::string>{
                             "update: waiting for " + std::to_string(pid) + " to quit, then open " + target.string(),
                             "the app quit", "opened (try 1)"}));
}

TEST(Relaunch, AnAppIgnoringSigtermIsKilledThenTheProgramStarts) {
  RelaunchRun run;
  const auto target = run.target();
  std::filesystem::permissions(target, std::filesystem::perms::owner_all);
  Child app(test::appSpec(true));
  const pid_t pid = app.pid;
  auto helper = run.start(app, run.shortWaits(target.string()));
  EXPECT_EQ(helper->exitStatus(), 0);
  EXPECT_EQ(app.exitStatus(), 128 + SIGKILL);
  ASSERT_TRUE(test::waitForFile(run.dir.path() / "started"));
  EXPECT_EQ(run.lines(), (std::vector<std::string>{
                             "update: waiting for " + std::to_string(pid) + " to quit, then open " + target.string(),
                             "the app did not quit within 20s; sending SIGTERM", "still running; sending SIGKILL",
                             "the app quit", "opened (try 1)"}));
}

TEST(Relaunch, AProgramThatCannotStartIsTriedThreeTimes) {
  for (const bool exists : {false, true}) {
    RelaunchRun run;
    // Missing, or there but not executable.
    const auto target = exists ? run.dir.write("root/bin/quv", "#!/bin/sh\n") : run.dir.path() / "root/bin/quv";
    Child app(test::appSpec());
    ::kill(app.pid, SIGKILL);
    auto helper = run.start(app, run.shortWaits(target.string()));
    EXPECT_EQ(helper->exitStatus(), 1);
    auto lines = run.lines();
    ASSERT_EQ(lines.size(), 5u) << exists;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{"the app quit", "open failed (try 1)", "open failed (try 2)",
                                        "open failed (try 3)"}));
  }
}

TEST(Relaunch, TheAppsGroupKillSparesTheHelper) {
  RelaunchRun run;
  Child app(test::appSpec());
  Child sibling(ProcessSpec{.argv = {"/bin/sh", "-c", "exec sleep 60"}});
  ChildGroups::shared().add(std::make_shared<ChildGroup>(sibling.pid));
  auto helper = run.start(app, {"relaunch", "/nonexistent/quv", "--quit-wait", "60000", "--retry-wait", "10"});
  ChildGroups::shared().killAll();
  EXPECT_EQ(sibling.exitStatus(), 128 + SIGKILL);
  // The helper is in a session of its own: neither the registry nor a signal to the app's group reaches it.
  ::kill(-app.pid, SIGKILL);
  EXPECT_EQ(app.exitStatus(), 128 + SIGKILL);
  EXPECT_EQ(helper->exitStatus(), 1);  // it went on: saw the app gone and tried to start the program
  EXPECT_EQ(run.lines().at(1), "the app quit");
  for (const auto& group : ChildGroups::shared().snapshot()) ChildGroups::shared().remove(group.get());
}

TEST(Relaunch, TheEnvironmentLosesOnlyTheDevelopmentRelaunch) {
  EXPECT_EQ(relaunchEnvironment({{"QUV_DEVCHECK_RELAUNCH", "1"}, {"HOME", "/h"}}), (Environment{{"HOME", "/h"}}));
}

}  // namespace
}  // namespace quv
