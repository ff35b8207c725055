// The labels and protect actions over the fake glab and the in-memory GitLab: a sealed project in a real git
// clone whose origin is https://gitlab.test/group/demo.git (pushes go into the project's bare repository),
// glab logged in there as the user the record registers AB01 to, and the actions' platform over that folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/workflow/gitlab/gitlab_runner.h"
#include "engine/workflow/setup/setup_gitlab.h"
#include "setup_fixture.h"
#include "support/command_output.h"
#include "support/fake_gitlab.h"
#include "support/git_answer.h"
#include "support/in_memory_gitlab.h"
#include "support/temp_dir.h"

namespace quv::workflow::setup_test {

class SetupGitLabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    glab.login("gitlab.test", "dev.user");
    project = gitlab.addProject("gitlab.test", "group/demo", {{"dev.user", {40, 0}}}, "main");
    shell("git init -q -b main && git remote add origin https://gitlab.test/group/demo.git && git config url." +
          test::shellQuoted(gitlab.repository(project).string()) +
          ".pushInsteadOf https://gitlab.test/group/demo.git && git -c user.name=t -c user.email=t@example.com "
          "commit -q --allow-empty -m start && git push -q origin main");
    sealedRepository(dir);
  }

  void shell(const std::string& command) {
    int status = 0;
    const std::string out =
        test::commandOutput("cd " + test::shellQuoted(dir.path().string()) + " && " + command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << command << "\n" << out;
  }
  void pushBranch(const std::string& name) { shell("git push -q origin main:" + test::shellQuoted(name)); }

  gitlab::GitLabClient client() const {
    return gitlab::GitLabClient(gitlab::execRunner(glab.environment()), std::nullopt, std::nullopt, dir.path(),
                                Environment{});
  }

  // The REST requests of a method whose path ends so.
  std::vector<test::RestRequest> requests(std::string_view method, std::string_view pathEnd = "") const {
    std::vector<test::RestRequest> out;
    for (const test::RestRequest& request : glab.requests()) {
      if (request.method == method && request.path.ends_with(pathEnd)) out.push_back(request);
    }
    return out;
  }
  // Requests that change something.
  std::size_t writes() const {
    std::size_t n = 0;
    for (const test::RestRequest& request : glab.requests()) n += request.method != "GET";
    return n;
  }

  test::FakeGitLab glab;
  test::InMemoryGitLab gitlab{glab};
  std::int64_t project = 0;
  test::TempDir dir;
  SetupGitLab platform{client()};
};

}  // namespace quv::workflow::setup_test
