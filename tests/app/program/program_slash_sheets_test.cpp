// The sheets that slash commands open, typed into the composer of the program's own window (its real slash
// executor) with a restored account and a shown session: each opens its real sheet over the window.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "engine/base/text.h"
#include "app/updater/install_rig.h"
#include "program_window.h"
#include "support/ready_release.h"

namespace quv::test {
namespace {

// Drives a started program window by typed commands or the quit menu, then checks the dialog
// presented or the helper launch requested. SlashWindow signs in and opens a session while it is
// constructed, so its tests begin at the command; the install test uses a plain ProgramWindow,
// because its release and settings are written before start(). Both restart tests replace the
// updater's spawn with a recorder that fills a vector owned by the test. That vector is declared
// before the window, so it outlives the callbacks that refer to it.
struct SlashWindow : ProgramWindow {
  explicit SlashWindow(std::function<std::unique_ptr<app::AppUpdater>(app::AppEnv&)> updater = {})
      : ProgramWindow(true, true) {
    // Has to be in place before start(), like the factory the install test assigns.
    makeUpdater = std::move(updater);
    start();
    // EXPECT, since a constructor cannot use the fatal ASSERT macros: a sign-in that times out is
    // recorded and construction goes on.
    EXPECT_TRUE(pumpUntil([&] { return signedIn(); }));
    id = openNewSession();
  }
  std::string id;
};

TEST(ProgramSlashSheets, EachCommandOpensItsSheet) {
  struct Case {
    const char* line;
    const char* type;
  };
  // Each command gets a window of its own, so no sheet or session state carries over to the next.
  for (const Case& c : {Case{"/goal", "quv::app::GoalSheet"}, Case{"/persona", "quv::app::PersonaSheet"}}) {
    SCOPED_TRACE(c.line);
    SlashWindow w;
    ASSERT_NO_FATAL_FAILURE(w.send(QString::fromUtf8(c.line)));
    ASSERT_TRUE(pumpUntil([&] { return w.app->presentations().current() != nullptr; }));
    QDialog* sheet = w.app->presentations().current();
    // The meta-object gives the class of the actual dialog with its namespaces, so another QDialog
    // presented in its place fails here.
    EXPECT_STREQ(sheet->metaObject()->className(), c.type);
    EXPECT_EQ(sheet->parentWidget(), &w.app->window());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(placeholdersUnder(sheet, false), std::vector<std::string>{});
    sheet->reject();
    EXPECT_TRUE(pumpUntil([&] { return w.app->presentations().current() == nullptr; }));
  }
}

// What a started helper was given: its command line, the process its descriptor 3 names, where its output goes
// and whether it is appended, and whether it leads a session of its own.
struct SpawnRecord {
  std::vector<std::string> argv;
  std::string descriptorPid;
  std::string output;
  bool appends = false;
  bool sameOutputs = false;
  bool newSession = false;
};

// A file that cannot be opened reads as empty, which lets a test poll a log before it exists.
inline std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Linux lists a "Pid:" line in fdinfo for a process descriptor: "Pid:\t4242" gives "4242". Any
// other or closed descriptor gives an empty string.
inline std::string pidOfDescriptor(int fd) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("Pid:", 0) == 0) return std::string(text::trim(line.substr(4), text::TrimSet::spacesAndTabs));
  }
  return {};
}

// The descriptors are inspected during the call, while the caller still holds them open; the
// record keeps only plain values. `records` is held by reference.
inline app::Spawner recordingSpawner(std::vector<SpawnRecord>& records) {
  return [&records](const ProcessSpec& spec) -> std::expected<pid_t, LaunchError> {
    SpawnRecord r{.argv = spec.argv, .newSession = spec.newSession};
    r.descriptorPid = pidOfDescriptor(spec.inheritedFd);
    std::error_code ignored;
    // With the error code, an unreadable link leaves the path empty instead of throwing.
    r.output = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(spec.stdoutFd), ignored).string();
    r.appends = (fcntl(spec.stdoutFd, F_GETFL) & O_APPEND) != 0;
    r.sameOutputs = spec.stderrFd == spec.stdoutFd;
    records.push_back(std::move(r));
    return 4'000'000;  // no process: nothing is reaped
  };
}

TEST(ProgramRestart, RestartStartsTheRelaunchHelperAndQuits) {
  std::vector<SpawnRecord> spawned;
  SlashWindow w([&spawned](app::AppEnv& env) {
    auto parts = app::AppUpdater::Parts::of(env, std::string(ProgramWindow::devVersion));
    parts.clock = nullptr;  // it checks nothing
    parts.helper = "/opt/quv/versions/1.4.0/bin/quv-update-helper";
    parts.spawn = recordingSpawner(spawned);
    return std::make_unique<app::AppUpdater>(std::move(parts));
  });
  const std::filesystem::path log = w.t->env.paths.dataRoot / "update-relaunch.log";
  ASSERT_NO_FATAL_FAILURE(w.send(QStringLiteral("/restart")));
  ASSERT_TRUE(pumpUntil([&] { return !spawned.empty(); }));
  ASSERT_EQ(spawned.size(), 1u);
  const SpawnRecord& helper = spawned.front();
  // The helper runs from its versioned directory, but the program it is to relaunch is named
  // through `current`.
  EXPECT_EQ(helper.argv, (std::vector<std::string>{"/opt/quv/versions/1.4.0/bin/quv-update-helper", "relaunch",
                                                   "/opt/quv/current/bin/quv"}));
  // The inherited descriptor refers to this test process, the one that is quitting.
  EXPECT_EQ(helper.descriptorPid, std::to_string(getpid()));
  EXPECT_EQ(helper.output, log.string());
  // The quitting program writes to this log too; appending keeps either writer from overwriting
  // the other's lines.
  EXPECT_TRUE(helper.appends);
  EXPECT_TRUE(helper.sameOutputs);
  EXPECT_TRUE(helper.newSession);
  EXPECT_EQ(app::AppUpdater::quitLog(), log);
  // The quit goes on through the quit path, which writes its steps to the log.
  ASSERT_TRUE(pumpUntil([&] { return readAll(log).find("app: quitting for the restart") != std::string::npos; }));
  // Owner read and write only, 0600; the mask drops bits outside the permission set.
  EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The quit log is static state, so it is cleared for later tests in this process.
  app::AppUpdater::setQuitLog(std::nullopt);
}

TEST(ProgramRestart, QuittingWithAWaitingReleaseStartsTheInstallAtQuit) {
  ReleaseSigner signer;
  InstallRoot root;
  std::vector<SpawnRecord> spawned;
  ProgramWindow w(true, true);
  writeReadyRelease(w.t->env.paths.dataRoot, "1.5.0-dev.1", signer);
  // The temporary stream closes at the end of this statement, so the settings are on disk before
  // start().
  std::ofstream(w.t->env.paths.dataRoot / "settings.json") << R"({"ui": {"autoUpdateInstall": true}})";
  w.makeUpdater = [&](app::AppEnv& env) {
    auto parts = installParts(app::AppUpdater::Parts::of(env, std::string(ProgramWindow::devVersion)), root, signer);
    parts.clock = nullptr;
    parts.helper = root.root() / "versions/1.4.0/bin/quv-update-helper";
    parts.spawn = recordingSpawner(spawned);
    return std::make_unique<app::AppUpdater>(std::move(parts));
  };
  w.start();
  w.app->menus().quit->trigger();
  ASSERT_TRUE(pumpUntil([&] { return !spawned.empty(); }));
  const SpawnRecord& helper = spawned.front();
  // The version is the one written as ready above, and the key is the public half of the signer
  // that release was written with.
  EXPECT_EQ(helper.argv, (std::vector<std::string>{(root.root() / "versions/1.4.0/bin/quv-update-helper").string(),
                                                   "auto-install", root.program().string(),
                                                   w.t->env.paths.dataRoot.string(), "1.5.0-dev.1", "--key",
                                                   signer.publicKey()}));
  EXPECT_EQ(helper.descriptorPid, std::to_string(getpid()));
  EXPECT_EQ(helper.output, (w.t->env.paths.dataRoot / "update-relaunch.log").string());
  EXPECT_TRUE(helper.newSession);
}

}  // namespace
}  // namespace quv::test
