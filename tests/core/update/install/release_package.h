// Release archives as the package target makes them (cmake/PackageRelease.cmake over an installed tree), with
// the real update helper in bin/, and scripts/install run over a home of the test's own: in the foreground, or
// in a process group of its own that a test may kill. The archives of a suite are packed once.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "support/command_output.h"
#include "support/file_wait.h"
#include "support/temp_dir.h"

namespace quv::test {

// The files of one release's tree, by path below the version folder, and their bytes.
using ReleaseFiles = std::map<std::string, std::string>;

class ReleasePackages : public ::testing::Test {
 public:
  static constexpr std::string_view desktopEntry = "[Desktop Entry]\nName=quv\nExec=quv\n";
  // How many data files a release carries, so that removing a tree takes a while.
  static constexpr int dataFiles = 200;

  static void SetUpTestSuite() { packed = new Packed; }
  static void TearDownTestSuite() {
    delete packed;
    packed = nullptr;
  }

  // The tree of `version` as installed (VERSION included; the helper is the built program, not listed).
  static ReleaseFiles treeOf(std::string_view version) {
    const std::string v(version);
    ReleaseFiles files{{"VERSION", v + "\n"},
                       {"bin/quv", "#!/bin/sh\necho quv " + v + "\n"},
                       {"share/applications/quv.desktop", std::string(desktopEntry)}};
    for (const char* size : {"48x48", "256x256"}) {
      files["share/icons/hicolor/" + std::string(size) + "/apps/quv.png"] = std::string(64 * 1024, v.back()) + size;
    }
    for (int i = 0; i < dataFiles; ++i) files["share/data/f" + std::to_string(i)] = v + " " + std::to_string(i);
    return files;
  }

 protected:
  // The archive of `version`, packed once per suite.
  static std::filesystem::path package(std::string_view version) {
    const std::string v(version);
    if (auto found = packed->archives.find(v); found != packed->archives.end()) return found->second;
    const std::filesystem::path inst = packed->dir.path() / ("inst-" + v);
    for (const auto& [path, bytes] : treeOf(v)) {
      if (path != "VERSION") packed->dir.write(inst / path, bytes);
    }
    std::filesystem::create_directories(inst / "bin");
    std::filesystem::copy_file(QUV_UPDATE_HELPER_PATH, inst / "bin/quv-update-helper");
    std::filesystem::permissions(inst / "bin/quv", std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                        std::filesystem::perms::group_exec);
    const std::filesystem::path out = packed->dir.path() / ("out-" + v);
    const std::string command = "cmake -DVERSION=" + v + " -DOUT='" + out.string() + "' -DINSTALLED='" + inst.string() +
                                "' -P '" QUV_SOURCE_DIR "/cmake/PackageRelease.cmake' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return packed->archives[v] = out / ("quv-linux_" + v + "_x86_64.tar.gz");
  }

  // Runs the installer to its end; its exit status as std::system gives it.
  int install(const std::filesystem::path& archive) const {
    const std::string command = "HOME='" + home().string() + "' bash '" QUV_SOURCE_DIR "/scripts/install' '" +
                                archive.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str());
  }
  // The installer in a process group of its own, with `standIns` first on its PATH when given; its pid.
  pid_t startInstall(const std::filesystem::path& archive, const std::filesystem::path& standIns = {}) const {
    const std::string path = (standIns.empty() ? "" : standIns.string() + ":") + std::getenv("PATH");
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      setenv("HOME", home().c_str(), 1);
      setenv("PATH", path.c_str(), 1);
      execl("/bin/bash", "bash", QUV_SOURCE_DIR "/scripts/install", archive.c_str(), nullptr);
      _exit(127);
    }
    setpgid(pid, pid);
    return pid;
  }
  // The installer's exit status; -1 when a signal ended it.
  static int finish(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The installer of `archive` run to its end once, which times a whole run here, then `kills` times killed
  // (its whole group) at a moment spread over that time, drawn from `seed`. `after` runs after each run, with
  // its number (-1 for the whole one): it judges what the run left and puts back what the next one starts from.
  void killAtRandomMoments(const std::filesystem::path& archive, int kills, unsigned seed,
                           const std::function<void(int run)>& after) const {
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(finish(startInstall(archive)), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    after(-1);
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(0, whole.count());
    for (int i = 0; i < kills && !HasFatalFailure(); ++i) {
      const pid_t installer = startInstall(archive);
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      killpg(installer, SIGKILL);
      (void)finish(installer);
      after(i);
    }
  }
  // What `current/bin/quv` prints.
  std::string run() const {
    int status = -1;
    const std::string text = commandOutput("'" + (root() / "current/bin/quv").string() + "' 2>&1", &status);
    return status == 0 ? text : "failed: " + text;
  }
  // `link` made anew to name `target`.
  static void relink(const std::filesystem::path& link, const std::filesystem::path& target) {
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(target, link);
  }
  // What is wrong with the version folder `folder` as a whole tree of `version`; empty when nothing is.
  static std::string wholeness(const std::filesystem::path& folder, std::string_view version) {
    for (const auto& [path, bytes] : treeOf(version)) {
      if (readWholeFile(folder / path) != bytes) return path + " is not whole";
    }
    std::error_code error;
    if (std::filesystem::file_size(folder / "bin/quv-update-helper", error) !=
        std::filesystem::file_size(QUV_UPDATE_HELPER_PATH)) {
      return "bin/quv-update-helper is not whole";
    }
    return {};
  }
  std::size_t unfinished() const {
    std::size_t count = 0;
    for (const std::string& name : namesIn(root() / "versions")) count += name.starts_with(".incoming-");
    return count;
  }
  std::filesystem::path home() const { return dir.path() / "home"; }
  std::filesystem::path root() const { return home() / ".local/opt/quv"; }

  TempDir dir;

 private:
  struct Packed {
    TempDir dir;
    std::map<std::string, std::filesystem::path> archives;
  };
  static inline Packed* packed = nullptr;
};

}  // namespace quv::test
