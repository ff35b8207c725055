// scripts/install beside running copies of quv and under kills: a version folder a process holds as a running
// quv does (a shared lock, its working folder inside, its files read by path all the time) is traded for the
// new tree in one step, never removed, and goes at a later clean-up once its holder has ended; an installer
// killed before or after any command it runs, or at random moments, leaves `current`, `previous` and
// ~/.local/bin/quv each naming a whole version and the desktop entry and icons whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "core/update/install/folder_locks.h"
#include "core/update/install/install_cleanup.h"
#include "core/update/install/install_location.h"
#include "engine/base/files.h"
#include "release_package.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The files of a release tree, sorted, the helper among them.
Names namesOf(std::string_view version) {
  Names names{"bin/quv-update-helper"};
  for (const auto& [path, bytes] : test::ReleasePackages::treeOf(version)) names.push_back(path);
  std::sort(names.begin(), names.end());
  return names;
}

// A child process that holds `folder` as a running quv does: a shared lock on it, its working folder inside,
// and every file of `names` read below the folder's path in a loop, until SIGUSR1 tells it to end.
class TreeHolder {
 public:
  struct Outcome {
    long reads = 0;
    long failures = 0;
    Names listed;  // the files below its working folder at the end
  };

  TreeHolder(const fs::path& folder, const Names& names) {
    int result[2];
    if (::pipe2(result, O_CLOEXEC) != 0) return;
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back((folder / name).string());
    pid_ = fork();
    if (pid_ == 0) {
      ::close(result[0]);
      struct sigaction told {};
      told.sa_handler = [](int) { ended = 1; };
      ::sigaction(SIGUSR1, &told, nullptr);
      const files::UniqueFd hold = folder_locks::holdShared(folder);
      if (!hold || ::chdir(folder.c_str()) != 0) _exit(3);
      (void)files::writeAll(result[1], "held\n");
      long reads = 0;
      long failures = 0;
      while (ended == 0) {
        for (const std::string& path : paths) {
          const files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
          char bytes[256];
          if (!fd || ::read(fd.get(), bytes, sizeof bytes) < 0) ++failures;
          ++reads;
        }
      }
      std::string out = std::to_string(reads) + " " + std::to_string(failures) + "\n";
      std::error_code error;
      for (fs::recursive_directory_iterator entry(".", error), end; !error && entry != end; entry.increment(error)) {
        if (entry->is_regular_file()) out += entry->path().lexically_relative(".").string() + "\n";
      }
      (void)files::writeAll(result[1], out);
      _exit(0);
    }
    ::close(result[1]);
    result_ = files::UniqueFd(result[0]);
    char held[5];
    holding_ = pid_ > 0 && ::read(result_.get(), held, sizeof held) == static_cast<ssize_t>(sizeof held);
  }
  ~TreeHolder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  TreeHolder(const TreeHolder&) = delete;
  TreeHolder& operator=(const TreeHolder&) = delete;

  bool holding() const { return holding_; }

  // Tells it to end, and what it found.
  Outcome end() {
    ::kill(pid_, SIGUSR1);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(result_.get(), buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    Outcome outcome;
    std::istringstream lines(text);
    lines >> outcome.reads >> outcome.failures;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) outcome.listed.push_back(line);
    }
    std::sort(outcome.listed.begin(), outcome.listed.end());
    return outcome;
  }

 private:
  static inline volatile sig_atomic_t ended = 0;
  pid_t pid_ = -1;
  files::UniqueFd result_;
  bool holding_ = false;
};

class InstallScript : public test::ReleasePackages {
 protected:
  fs::path versions() const { return root() / "versions"; }
  // The entry of the versions folder that is the folder `node` was taken of, whatever its name now.
  std::string nameOf(const struct stat& node) const {
    for (const std::string& name : test::namesIn(versions())) {
      struct stat now {};
      if (::lstat((versions() / name).c_str(), &now) == 0 && now.st_dev == node.st_dev && now.st_ino == node.st_ino) {
        return name;
      }
    }
    return {};
  }
  // Writes the tree of `version` (without the helper) as the versions folder's entry `name`.
  void writeTree(const std::string& name, std::string_view version) const {
    for (const auto& [path, bytes] : treeOf(version)) dir.write(versions().lexically_relative(dir.path()) / name / path, bytes);
    dir.write(versions().lexically_relative(dir.path()) / name / "bin/quv-update-helper", "");
  }
};

TEST_F(InstallScript, AReinstallAndARunBesideAHeldLeftoverKeepEveryHeldTreeWholeUntilItsHolderEnds) {
  ASSERT_EQ(install(package("1.4.0")), 0);
  ASSERT_EQ(install(package("1.5.0")), 0);
  // The tree the app's own install traded away under a running quv, and leftovers that nobody holds.
  writeTree(".incoming-held", "1.3.0");
  writeTree(".incoming-unheld", "1.3.0");
  writeTree(".replaced-unheld", "1.3.0");
  TreeHolder rolledBack(versions() / "1.4.0", namesOf("1.4.0"));
  TreeHolder leftover(versions() / ".incoming-held", namesOf("1.3.0"));
  ASSERT_TRUE(rolledBack.holding());
  ASSERT_TRUE(leftover.holding());
  struct stat held {};
  ASSERT_EQ(::lstat((versions() / "1.4.0").c_str(), &held), 0);
  const auto heldTreeIsWhole = [&](const std::string& when) {
    const std::string name = nameOf(held);
    EXPECT_TRUE(name.starts_with(".incoming-")) << when << ": " << name;
    EXPECT_EQ(wholeness(versions() / name, "1.4.0"), "") << when;
    for (const auto& [path, bytes] : treeOf("1.3.0")) {
      EXPECT_EQ(test::readWholeFile(versions() / ".incoming-held" / path), bytes) << when << ": " << path;
    }
  };

  // A roll-back to what previous names, while a quv runs from that version.
  ASSERT_EQ(install(package("1.4.0")), 0);
  EXPECT_EQ(fs::read_symlink(root() / "current"), "versions/1.4.0");
  EXPECT_EQ(fs::read_symlink(root() / "previous"), "versions/1.5.0");
  EXPECT_EQ(wholeness(versions() / "1.4.0", "1.4.0"), "");
  ASSERT_NO_FATAL_FAILURE(heldTreeIsWhole("after the roll-back"));
  EXPECT_FALSE(fs::exists(versions() / ".incoming-unheld"));
  EXPECT_FALSE(fs::exists(versions() / ".replaced-unheld"));
  // The same release again, beside both held trees, and the start-up clean-up of a quv.
  ASSERT_EQ(install(package("1.5.0")), 0);
  EXPECT_EQ(wholeness(root() / "current", "1.5.0"), "");
  ASSERT_NO_FATAL_FAILURE(heldTreeIsWhole("after the same release again"));
  ASSERT_TRUE(cleanUpInstall(InstallLocation{root(), "1.5.0"}));
  ASSERT_NO_FATAL_FAILURE(heldTreeIsWhole("after a clean-up"));

  // Every read by path found its file, and each holder still lists all of its files where it stands.
  const TreeHolder::Outcome rolled = rolledBack.end();
  EXPECT_GT(rolled.reads, 0);
  EXPECT_EQ(rolled.failures, 0);
  EXPECT_EQ(rolled.listed, namesOf("1.4.0"));
  const TreeHolder::Outcome kept = leftover.end();
  EXPECT_GT(kept.reads, 0);
  EXPECT_EQ(kept.failures, 0);
  EXPECT_EQ(kept.listed, namesOf("1.3.0"));
  // Once their holders have ended, the next clean-up takes them.
  ASSERT_TRUE(cleanUpInstall(InstallLocation{root(), "1.5.0"}));
  EXPECT_EQ(test::namesIn(versions()), (Names{"1.4.0", "1.5.0"}));
}

// A stand-in for a command the installer runs: it counts the calls of all stand-ins, and on the call a kill
// point names (counted from 0) it kills the installer's whole process group just before it runs the real
// command. What happens between two commands (the helper's exchange among it) is seen by the kill before the
// next one; what happens within one, by the kills at random moments.
std::string killingStandIn(std::string_view command) {
  return "#!/bin/bash\n"
         "here=\"${0%/*}\"\n"
         "n=$(<\"$here/calls\")\n"
         "echo $(( n + 1 )) >\"$here/calls\"\n"
         "if [ \"$(<\"$here/point\")\" = \"$n\" ]; then kill -KILL 0; fi\n"
         "exec /usr/bin/" + std::string(command) + " \"$@\"\n";
}

TEST_F(InstallScript, AnInstallerKilledAnywhereLeavesEveryLinkAndFileWhole) {
  ASSERT_EQ(install(package("1.4.0")), 0);
  ASSERT_EQ(install(package("1.5.0")), 0);
  // Each run rolls back to 1.4.0, which previous names: the tree there is traded and removed.
  const fs::path back = package("1.4.0");
  const auto reset = [&] {
    relink(root() / "current", "versions/1.5.0");
    relink(root() / "previous", "versions/1.4.0");
  };
  const std::string entry = "[Desktop Entry]\nName=quv\nExec=" + (home() / ".local/bin/quv").string() + "\n";
  const auto expectWhole = [&](const std::string& when) {
    for (const char* link : {"current", "previous"}) {
      std::error_code error;
      const fs::path target = fs::read_symlink(root() / link, error);
      ASSERT_FALSE(error) << when << ": " << link;
      const std::string version = target.filename().string();
      ASSERT_TRUE(target.parent_path() == "versions" && (version == "1.4.0" || version == "1.5.0"))
          << when << ": " << link << " names " << target;
      EXPECT_EQ(wholeness(root() / target, version), "") << when << ": " << link;
    }
    EXPECT_EQ(fs::read_symlink(home() / ".local/bin/quv"), root() / "current/bin/quv") << when;
    EXPECT_EQ(test::readWholeFile(home() / ".local/share/applications/quv.desktop"), entry) << when;
    for (const char* size : {"48x48", "256x256"}) {
      const std::string icon = "share/icons/hicolor/" + std::string(size) + "/apps/quv.png";
      const std::string bytes = test::readWholeFile(home() / ".local" / icon);
      EXPECT_TRUE(bytes == treeOf("1.4.0").at(icon) || bytes == treeOf("1.5.0").at(icon))
          << when << ": " << icon << " holds " << bytes.size() << " bytes";
    }
  };

  // Before every command it runs.
  const fs::path standIns = dir.path() / "stand-ins";
  for (const char* command : {"flock", "mktemp", "tar", "chmod", "mv", "ln", "rm", "sed", "cat", "mkdir"}) {
    dir.write(standIns.lexically_relative(dir.path()) / command, killingStandIn(command));
    fs::permissions(standIns / command, fs::perms::owner_all);
  }
  const auto setPoint = [&](long point) {
    dir.write(standIns.lexically_relative(dir.path()) / "calls", "0");
    dir.write(standIns.lexically_relative(dir.path()) / "point", std::to_string(point));
  };
  setPoint(-1);
  ASSERT_EQ(finish(startInstall(back, standIns)), 0);
  const long calls = std::stol(dir.read(standIns.lexically_relative(dir.path()) / "calls"));
  ASSERT_GT(calls, 10);
  ASSERT_NO_FATAL_FAILURE(expectWhole("a whole run"));
  reset();
  for (long point = 0; point < calls; ++point) {
    setPoint(point);
    (void)finish(startInstall(back, standIns));
    ASSERT_NO_FATAL_FAILURE(expectWhole("kill point " + std::to_string(point)));
    reset();
  }

  // At random moments of a run.
  killAtRandomMoments(back, 30, 204, [&](int run) {
    if (run >= 0) ASSERT_NO_FATAL_FAILURE(expectWhole("random kill " + std::to_string(run)));
    reset();
  });
  ASSERT_FALSE(HasFatalFailure());
  // The next run leaves nothing of the killed ones.
  ASSERT_EQ(finish(startInstall(back)), 0);
  EXPECT_EQ(test::namesIn(versions()), (Names{"1.4.0", "1.5.0"}));
  EXPECT_EQ(test::namesIn(home() / ".local/share/applications"), Names{"quv.desktop"});
}

}  // namespace
}  // namespace quv
