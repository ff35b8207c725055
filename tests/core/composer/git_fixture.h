// Folders for the git-backed composer tests: real git with a home folder of its own, so the user's global
// ignore rules and configuration never reach a test, and fake git programs written as shell scripts.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/command_output.h"
#include "core/composer/at_file_git.h"
#include "support/temp_dir.h"

namespace quv::test {

class GitFolder {
 public:
  GitFolder() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(work());
  }

  std::filesystem::path home() const { return dir.path() / "home"; }
  std::filesystem::path work() const { return dir.path() / "work"; }
  std::string workText() const { return work().string(); }

  // The environment git gets: this process's with the isolated home and no system configuration.
  Environment environment() const {
    Environment env = currentEnvironment();
    env["HOME"] = home().string();
    env["XDG_CONFIG_HOME"] = (home() / ".config").string();
    env["GIT_CONFIG_NOSYSTEM"] = "1";
    env["GIT_CEILING_DIRECTORIES"] = dir.path().string();
    return env;
  }
  at_files::GitSetup setup() const {
    at_files::GitSetup s;
    s.environment = environment();
    return s;
  }
  // A git command in the work folder, with the same isolation; fails the test when git fails.
  void git(const std::string& args) const {
    const std::string command = "cd '" + workText() + "' && HOME='" + home().string() +
                                "' XDG_CONFIG_HOME='" + (home() / ".config").string() +
                                "' GIT_CONFIG_NOSYSTEM=1 git -c user.email=t@example.com -c user.name=t "
                                "-c init.defaultBranch=main -c commit.gpgsign=false " +
                                args + " >/dev/null 2>&1";
    int status = 0;
    commandOutput(command, &status);
    EXPECT_EQ(status, 0) << args;
  }
  void write(const std::string& relative, const std::string& content = "x\n") const {
    dir.write(std::filesystem::path("work") / relative, content);
  }
  // An executable script in the test folder, to stand in for git.
  std::string fakeGit(const std::string& name, const std::string& body) const {
    const auto path = dir.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path.string();
  }

  TempDir dir;
};

}  // namespace quv::test
