// The release artefact as the package target makes it (cmake/PackageRelease.cmake over an installed tree) and
// as scripts/install puts it into a home: the archive, once its list is signed, passes the verified install,
// and the installed tree is an install the updater may replace, with its command and desktop entry. The
// installer and a quv starting meanwhile never take each other's work away, and an installer killed at any
// moment leaves at most one unfinished folder, which the next one removes.
#include <chrono>
#include <fstream>
#include <thread>

#include "core/update/install/install_cleanup.h"
#include "core/update/install/install_location.h"
#include "core/update/install/verified_install.h"
#include "release_package.h"
#include "support/signed_release.h"

namespace quv {
namespace {

class PackageInstall : public test::ReleasePackages {
 protected:
  // Back to 1.4.0 as the version that starts.
  void backToOlder() const { relink(root() / "current", "versions/1.4.0"); }
};

TEST_F(PackageInstall, ThePackedReleaseSignedPassesTheVerifiedInstall) {
  const auto archive = package("1.5.0");
  const std::string sums = test::readWholeFile(archive.parent_path() / "sha256sums.txt");
  const std::string name = archive.filename().string();
  EXPECT_EQ(sums.substr(64), "  " + name + "\n");
  test::ReleaseSigner signer;
  dir.write("quv/versions/1.4.0/VERSION", "1.4.0\n");
  dir.write("quv/versions/1.4.0/bin/quv", "old");
  std::filesystem::create_directory_symlink("versions/1.4.0", dir.path() / "quv/current");
  auto installed = verifiedInstall(InstallLocation{dir.path() / "quv", "1.4.0"},
                                   DownloadedRelease{*AppVersion::parse("1.5.0"), archive, name, sums,
                                                     signer.signature(sums)},
                                   {signer.publicKey()});
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(dir.read("quv/current/VERSION"), "1.5.0\n");
  EXPECT_EQ(dir.read("quv/current/share/applications/quv.desktop"), "[Desktop Entry]\nName=quv\nExec=quv\n");
}

TEST_F(PackageInstall, TheInstallScriptMakesAnInstallTheUpdaterMayReplace) {
  ASSERT_EQ(install(package("1.5.0")), 0);
  auto location = InstallLocation::writable(root() / "versions/1.5.0/bin/quv", 0);
  ASSERT_TRUE(location) << location.error().message;
  EXPECT_EQ(std::filesystem::read_symlink(root() / "current"), "versions/1.5.0");
  EXPECT_EQ(std::filesystem::read_symlink(home() / ".local/bin/quv"), root() / "current/bin/quv");
  EXPECT_EQ(dir.read("home/.local/share/applications/quv.desktop"),
            "[Desktop Entry]\nName=quv\nExec=" + (home() / ".local/bin/quv").string() + "\n");
  const std::string icon = "share/icons/hicolor/48x48/apps/quv.png";
  EXPECT_EQ(dir.read("home/.local/" + icon), treeOf("1.5.0").at(icon));
  for (const char* folder : {".local/bin", ".local/share/applications", ".local/share/icons/hicolor/48x48/apps"}) {
    for (const std::string& name : test::namesIn(home() / folder)) EXPECT_EQ(name.find(".new-"), std::string::npos) << name;
  }
  // A later release becomes current; the one before stays as previous.
  ASSERT_EQ(install(package("1.6.0")), 0);
  EXPECT_EQ(std::filesystem::read_symlink(root() / "current"), "versions/1.6.0");
  EXPECT_EQ(std::filesystem::read_symlink(root() / "previous"), "versions/1.5.0");
  EXPECT_EQ(test::namesIn(root()), (std::vector<std::string>{".lock", "current", "previous", "versions"}));
  EXPECT_EQ(test::namesIn(root() / "versions"), (std::vector<std::string>{"1.5.0", "1.6.0"}));
  // Something that is no release changes nothing.
  dir.write("junk.tar.gz", "not an archive");
  EXPECT_NE(install(dir.path() / "junk.tar.gz"), 0);
  EXPECT_EQ(std::filesystem::read_symlink(root() / "current"), "versions/1.6.0");
  EXPECT_EQ(test::namesIn(root() / "versions"), (std::vector<std::string>{"1.5.0", "1.6.0"}));
}

// A stand-in for mv that stops its own process on one call, before that call's rename or after it, and says
// so by leaving its process id in "stopped" beside itself.
std::string stoppingMove(int call, bool afterIt) {
  const std::string stop = R"(echo $$ >"$here/stopped.new" && /bin/mv "$here/stopped.new" "$here/stopped" && kill -STOP $$)";
  return "#!/bin/bash\n"
         "here=\"$(dirname \"$0\")\"\n"
         "n=$(( $(cat \"$here/calls\" 2>/dev/null || echo 0) + 1 ))\n"
         "echo \"$n\" >\"$here/calls\"\n"
         "if [ \"$n\" = " + std::to_string(call) + " ]; then\n" +
         (afterIt ? "  /bin/mv \"$@\" || exit\n  " + stop + "\n  exit 0\n" : "  " + stop + "\n") +
         "fi\n"
         "exec /bin/mv \"$@\"\n";
}

// The process that left its id in `file` once it has stopped itself; 0 when `installer` ended first.
pid_t stoppedOne(const std::filesystem::path& file, pid_t installer) {
  for (;;) {
    int status = 0;
    if (waitpid(installer, &status, WNOHANG) == installer) return 0;
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      const auto state = line.rfind(") ");
      if (state != std::string::npos && line.compare(state + 2, 1, "T") == 0) return pid;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST_F(PackageInstall, AQuvStartingWhileTheInstallerStandsBetweenItsRenamesTakesNothingOfTheInstall) {
  ASSERT_EQ(install(package("1.4.0")), 0);
  const auto newer = package("1.5.0");
  const std::filesystem::path standIns = dir.path() / "stand-ins";
  struct Case {
    const char* what;
    int call;
    bool afterIt;
  };
  for (const Case& c : {Case{"after the version folder's rename", 1, true}, Case{"before the link's rename", 2, false}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(standIns);
    dir.write("stand-ins/mv", stoppingMove(c.call, c.afterIt));
    std::filesystem::permissions(standIns / "mv", std::filesystem::perms::owner_all);
    const pid_t installer = startInstall(newer, standIns);
    const pid_t stopped = stoppedOne(standIns / "stopped", installer);
    ASSERT_GT(stopped, 0);
    // The start-up clean-up of a quv running 1.4.0 waits for the install.
    EXPECT_FALSE(cleanUpInstall(InstallLocation{root(), "1.4.0"}));
    kill(stopped, SIGCONT);
    const int status = finish(installer);
    // Either installed and starting, or failed with the old version current: never a link to nothing.
    if (status == 0) {
      EXPECT_EQ(run(), "quv 1.5.0\n");
    } else {
      EXPECT_EQ(std::filesystem::read_symlink(root() / "current"), "versions/1.4.0");
      EXPECT_EQ(run(), "quv 1.4.0\n");
    }
    backToOlder();
    ASSERT_TRUE(cleanUpInstall(InstallLocation{root(), "1.4.0"}));
  }
}

TEST_F(PackageInstall, AnInstallerKilledAtAnyMomentLeavesOneUnfinishedFolderAtMostAndTheNextRemovesIt) {
  ASSERT_EQ(install(package("1.4.0")), 0);
  const auto newer = package("1.5.0");
  killAtRandomMoments(newer, 40, 195, [&](int run) {
    if (run >= 0) {
      const std::string printed = this->run();
      ASSERT_TRUE(printed == "quv 1.4.0\n" || printed == "quv 1.5.0\n") << run << ": " << printed;
      ASSERT_LE(unfinished(), 1u) << run;
    }
    backToOlder();
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(finish(startInstall(newer)), 0);
  EXPECT_EQ(unfinished(), 0u);
  EXPECT_EQ(test::namesIn(root()), (std::vector<std::string>{".lock", "current", "previous", "versions"}));
  EXPECT_EQ(run(), "quv 1.5.0\n");
}

}  // namespace
}  // namespace quv
