// A GitLab client over the fake glab and the in-memory GitLab: a clone whose origin is the project
// "group/app" on gitlab.example.com, glab logged in there as alice (a developer), and the client of that folder.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_runner.h"
#include "support/command_output.h"
#include "support/fake_gitlab.h"
#include "support/git_answer.h"
#include "support/in_memory_gitlab.h"
#include "support/temp_dir.h"

namespace quv::workflow::gitlab {

using Args = std::vector<std::string>;
inline constexpr char kHost[] = "gitlab.example.com";

// Runs a shell command in the folder; fails the test when it fails.
inline void shellIn(const std::filesystem::path& folder, const std::string& command) {
  int status = 0;
  const std::string out = test::commandOutput("cd " + test::shellQuoted(folder.string()) + " && " + command + " 2>&1",
                                              &status);
  ASSERT_EQ(status, 0) << command << "\n" << out;
}

class GitLabClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    glab.login(kHost, "alice");
    project = gitlab.addProject(kHost, "group/app", {{"alice", {30, 0}}});
    clone = root.path() / "app";
    std::filesystem::create_directories(clone);
    shellIn(clone, "git init -q -b main && git remote add origin https://gitlab.example.com/group/app.git");
  }

  // The client of the clone, with no host and no project ID unless given, and no GITLAB_HOST.
  GitLabClient client(std::optional<std::string> host = std::nullopt,
                      std::optional<std::string> projectID = std::nullopt) const {
    return GitLabClient(runner, std::move(host), std::move(projectID), clone, Environment{});
  }

  // Commits on a new branch of the clone and pushes it into the project's repository; the commit.
  std::string push(const std::string& branch) {
    shellIn(clone, "git checkout -q -B " + test::shellQuoted(branch) +
                       " && git -c user.name=t -c user.email=t@example.com commit -q --allow-empty -m " +
                       test::shellQuoted(branch) + " && git push -q " +
                       test::shellQuoted(gitlab.repository(project).string()) + " " + test::shellQuoted(branch));
    return test::gitAnswer(clone, "rev-parse HEAD").value_or("");
  }

  // The arguments and standard input the client handed its runner last (before the runner moves a host
  // option next to a placeholder into GITLAB_HOST).
  Args lastArgs() const {
    std::lock_guard guard(handedLock);
    return handed.back().first;
  }
  std::optional<std::string> lastInput() const {
    std::lock_guard guard(handedLock);
    return handed.back().second;
  }

  test::FakeGitLab glab;
  test::InMemoryGitLab gitlab{glab};
  test::TempDir root;
  std::filesystem::path clone;
  std::int64_t project = 0;
  mutable std::mutex handedLock;
  std::vector<std::pair<Args, std::optional<std::string>>> handed;
  Runner glabRunner = execRunner(glab.environment(), [] { return std::string(); });
  Runner runner = [this](const Args& args, const std::optional<std::string>& input,
                         const std::optional<std::filesystem::path>& directory, std::stop_token stop) {
    {
      std::lock_guard guard(handedLock);
      handed.emplace_back(args, input);
    }
    return glabRunner(args, input, directory, std::move(stop));
  };
};

}  // namespace quv::workflow::gitlab
