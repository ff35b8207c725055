// The host option around glab's placeholders, the one retry of a call whose ":id" glab could not expand (with
// real git for the folder's remote and the fake glab), and the logged-in hosts of "glab auth status".
#include "engine/workflow/gitlab/gitlab_placeholder.h"

#include <gtest/gtest.h>

#include "engine/workflow/gitlab/gitlab_discovery.h"
#include "engine/workflow/gitlab/gitlab_environment.h"
#include "engine/workflow/gitlab/gitlab_git.h"
#include "engine/workflow/gitlab/gitlab_hosts.h"
#include "engine/workflow/gitlab/gitlab_runner.h"
#include "support/fake_gitlab.h"
#include "support/fake_glab_texts.h"

namespace quv::workflow::gitlab {
namespace {

using Args = std::vector<std::string>;
using test::FakeGitLab;
using test::GlabOutput;
using test::RestRequest;
using test::RestResponse;

TEST(GitLabPlaceholder, HostPortArgs) {
  struct Case {
    Args args;
    Args left;
    const char* moved;  // nullptr: nothing moved
  } cases[] = {
      {{"api", "--hostname", "h", "projects/:fullpath/issues"}, {"api", "projects/:fullpath/issues"}, "h"},
      {{"api", "--hostname", "h", "projects/7/issues"}, {"api", "--hostname", "h", "projects/7/issues"}, nullptr},
      {{"api", "--hostname", "h:8443", "projects/7"}, {"api", "projects/7"}, "h:8443"},
      {{"api", "--hostname", "h", ":id"}, {"api", ":id"}, "h"},
      {{"api", "--hostname", "h", "groups/:group"}, {"api", "groups/:group"}, "h"},
      {{"api", "--hostname", "h", "projects/:identity"}, {"api", "--hostname", "h", "projects/:identity"}, nullptr},
      {{"api", "--hostname", "h", "x:id/y"}, {"api", "--hostname", "h", "x:id/y"}, nullptr},
      {{"api", "--hostname", "a:1", "--hostname", "b:2", "x"}, {"api", "--hostname", "b:2", "x"}, "a:1"},
      {{"api", "--hostname", "h", "--hostname", "h:2", "x"}, {"api", "--hostname", "h", "x"}, "h:2"},
      {{"--hostname"}, {"--hostname"}, nullptr},
      {{"api", "--hostname"}, {"api", "--hostname"}, nullptr},
  };
  for (const Case& c : cases) {
    const HostPortArgs got = hostPortArgs(c.args);
    EXPECT_EQ(got.args, c.left) << c.args.back();
    EXPECT_EQ(got.extra, (c.moved ? Environment{{"GITLAB_HOST", c.moved}} : Environment{})) << c.args.back();
  }
}

TEST(GitLabPlaceholder, WithRemotePath) {
  const Args call = {"api", "--hostname", "h", "projects/:id/merge_requests?state=opened"};
  EXPECT_EQ(withRemotePath(call, "group/sub/project"),
            (Args{"api", "--hostname", "h", "projects/group%2Fsub%2Fproject/merge_requests?state=opened"}));
  EXPECT_EQ(withRemotePath({"projects/:id", "projects/:id?x", "projects/:idx", "a/projects/:id"}, "g/p"),
            (Args{"projects/g%2Fp", "projects/g%2Fp?x", "projects/:idx", "a/projects/:id"}));
  // Letters and digits of any script stay; everything else is percent-encoded by its UTF-8 bytes.
  EXPECT_EQ(withRemotePath({"projects/:id"}, "팀/프로젝트 1.x_y-z~"),
            (Args{"projects/팀%2F프로젝트%201.x_y-z~"}));
  EXPECT_EQ(withRemotePath({"projects/:id"}, "g/a+b@c"), (Args{"projects/g%2Fa%2Bb%40c"}));
  EXPECT_EQ(withRemotePath(call, ""), std::nullopt);
  EXPECT_EQ(withRemotePath({}, "g/p"), std::nullopt);
  EXPECT_EQ(withRemotePath({"projects/7"}, "g/p"), std::nullopt);
  EXPECT_EQ(withRemotePath({"projects/:id"}, "g/\xff"), std::nullopt);
}

TEST(GitLabPlaceholder, PlaceholderFailed) {
  EXPECT_TRUE(placeholderFailed(Output{"", "glab: Unable To Expand Placeholder in path", 1}));
  EXPECT_TRUE(placeholderFailed(Output{"unable to expand placeholder", "", 1}));
  EXPECT_TRUE(placeholderFailed(Output{"expand placeholder", "unable to ", 1}));  // stderr, then stdout
  EXPECT_FALSE(placeholderFailed(Output{"", "glab: 404 Not Found (HTTP 404)", 1}));
}

class GitLabFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = root.path() / "repo";
    std::filesystem::create_directories(repo);
    ASSERT_EQ(git({"init", "-q"}, repo, currentEnvironment())->status, 0);
    ASSERT_EQ(git({"remote", "add", "origin", "git@gitlab.example.com:group/sub/project.git"}, repo,
                  currentEnvironment())
                  ->status,
              0);
    gitlab.route("GET", "projects/{id}/merge_requests",
                 [](const RestRequest&) { return RestResponse::json(200, "[]"); });
  }
  Runner runner() { return execRunner(gitlab.environment(), [] { return std::string(); }); }

  test::TempDir root;
  std::filesystem::path repo;
  FakeGitLab gitlab;
};

TEST_F(GitLabFallback, RetriesOnceWithThePathSpelledOut) {
  gitlab.setPlaceholdersFail(true);
  auto ran = runner()({"api", "projects/:id/merge_requests?state=opened"}, std::nullopt, repo, {});
  ASSERT_TRUE(ran);
  EXPECT_EQ(*ran, (Output{"[]", "", 0}));
  const auto calls = gitlab.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].args, (Args{"api", "projects/group%2Fsub%2Fproject/merge_requests?state=opened"}));
  const auto requests = gitlab.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "projects/group%2Fsub%2Fproject/merge_requests");
  EXPECT_EQ(requests[0].query, "state=opened");
  EXPECT_EQ(requests[0].host, "gitlab.example.com");
}

TEST_F(GitLabFallback, NeverASecondRetryAndOnlyForProjectsId) {
  const GlabOutput failing{"", std::string(test::glab_texts::placeholderFailed), 1};
  gitlab.answerNext(failing);
  gitlab.answerNext(failing);
  gitlab.answerNext(failing);
  auto ran = runner()({"api", "projects/:id/merge_requests"}, std::nullopt, repo, {});
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->status, 1);
  EXPECT_EQ(gitlab.calls().size(), 2u);
  // A placeholder other than projects/:id is not retried; neither is a folder without a project path.
  auto other = runner()({"api", "groups/:group"}, std::nullopt, repo, {});
  ASSERT_TRUE(other);
  EXPECT_EQ(gitlab.calls().size(), 3u);
  gitlab.setPlaceholdersFail(true);
  auto outside = runner()({"api", "projects/:id/merge_requests"}, std::nullopt, root.path(), {});
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->status, 1);
  EXPECT_EQ(gitlab.calls().size(), 4u);
}

TEST_F(GitLabFallback, TheHostMovesIntoTheEnvironment) {
  Environment base = gitlab.environment();
  auto run = execRunner(base, [] { return std::string(); });
  ASSERT_TRUE(run({"api", "--hostname", "h.example.com", "projects/:id/merge_requests"}, std::nullopt, repo, {}));
  ASSERT_TRUE(run({"api", "--hostname", "h.example.com", "projects/7/merge_requests"}, std::nullopt, repo, {}));
  const auto calls = gitlab.calls();
  ASSERT_EQ(calls.size(), 2u);
  const auto dirs = searchDirs(base.at("PATH"), "");
  EXPECT_EQ(calls[0].args, (Args{"api", "projects/:id/merge_requests"}));
  EXPECT_EQ(calls[0].environment, glabEnvironment(base, dirs, {{"GITLAB_HOST", "h.example.com"}}));
  EXPECT_EQ(calls[1].args, (Args{"api", "--hostname", "h.example.com", "projects/7/merge_requests"}));
  EXPECT_EQ(calls[1].environment, glabEnvironment(base, dirs, {}));
  const auto requests = gitlab.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].host, "h.example.com");
  EXPECT_EQ(requests[0].path, "projects/group%2Fsub%2Fproject/merge_requests");
}

TEST_F(GitLabFallback, LoggedInHosts) {
  gitlab.login("gitlab.example.com", "alice");
  gitlab.login("other.example.com:8443", "bob");
  gitlab.login("gitlab.example.com", "alice");
  gitlab.setWarnings({"WARNING: config file is readable by others"});
  auto run = runner();
  EXPECT_EQ(hosts(run, repo), (std::vector<std::string>{"gitlab.example.com", "other.example.com:8443"}));
  EXPECT_EQ(gitlab.calls().back().args, (Args{"auth", "status", "--all"}));
  // An older glab refuses "--all" and lists every host without it.
  gitlab.setOldGlab(true);
  const std::size_t before = gitlab.calls().size();
  EXPECT_EQ(hosts(run, repo), (std::vector<std::string>{"gitlab.example.com", "other.example.com:8443"}));
  const auto calls = gitlab.calls();
  ASSERT_EQ(calls.size(), before + 2);
  EXPECT_EQ(calls.back().args, (Args{"auth", "status"}));
  // No login: glab fails, and the list is empty.
  FakeGitLab none;
  EXPECT_EQ(hosts(execRunner(none.environment(), [] { return std::string(); }), repo),
            std::vector<std::string>{});
  // Lines in either output; a refusal that still lists hosts is not asked again.
  FakeGitLab scripted;
  scripted.answerNext(GlabOutput{"  ✓ Logged in to a.example as x (…)\n", "unknown flag: --all\n"
                                 "x Logged in to  b.example  more as y\nLogged in to c.example\n", 1});
  EXPECT_EQ(hosts(execRunner(scripted.environment(), [] { return std::string(); }), repo),
            (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_EQ(scripted.calls().size(), 1u);
  auto missing = hosts(execRunner({{"PATH", "/nonexistent"}}, [] { return std::string(); }), repo);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, Code::notInstalled);
}

}  // namespace
}  // namespace quv::workflow::gitlab
