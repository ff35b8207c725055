// The host and project path of a folder's remote, with real git in temporary repositories, and the two
// parsers behind them over a table of remote URLs.
#include "engine/workflow/gitlab/gitlab_remote.h"

#include <gtest/gtest.h>

#include "engine/workflow/gitlab/gitlab_git.h"
#include "support/temp_dir.h"

namespace quv::workflow::gitlab {
namespace {

void gitIn(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  auto ran = git(args, folder, currentEnvironment());
  ASSERT_TRUE(ran && ran->status == 0) << (ran ? ran->err : ran.error().description());
}

TEST(GitLabRemote, ParsesRemoteURLs) {
  struct Case {
    const char* url;
    const char* host;
    const char* path;
  } cases[] = {
      {"https://user:glpat-secret@gitlab.example.com:8443/group/sub/project.git", "gitlab.example.com:8443",
       "group/sub/project"},
      {"ssh://git@gitlab.example.com:2222/group/project.git", "gitlab.example.com", "group/project"},
      {"git@gitlab.example.com:group/project.git", "gitlab.example.com", "group/project"},
      {"gitlab.example.com:group/project", "gitlab.example.com", "group/project"},
      {"  https://h/group/project/  \n", "h", "group/project"},
      {"https://h/group/project?x=1#y", "h", "group/project"},
      {"https://h/project.git", "h", ""},  // one segment: no namespace
      {"https://h", "h", ""},
      {"https://", "", ""},
      {"https://h/group/project.GIT", "h", "group/project.GIT"},
      {"/local/path/repo.git", "", ""},
      {":group/project", "", ""},
      {"dir/x:group/project", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remoteURLHost(c.url), c.host) << c.url;
    EXPECT_EQ(remoteURLPath(c.url), c.path) << c.url;
  }
}

TEST(GitLabRemote, ReadsTheRemoteOfARepository) {
  test::TempDir root;
  const auto repo = root.path() / "repo";
  std::filesystem::create_directories(repo / "deep");
  gitIn(repo, {"init", "-q"});
  EXPECT_EQ(remoteHost(repo), "");  // no remote at all
  EXPECT_EQ(remotePath(repo), "");
  gitIn(repo, {"remote", "add", "zeta", "git@second.example.com:other/thing.git"});
  gitIn(repo, {"remote", "add", "alpha", "https://user:token@first.example.com:8443/group/sub/project.git"});
  // Without an "origin", the remote git lists first.
  EXPECT_EQ(remoteHost(repo / "deep"), "first.example.com:8443");
  EXPECT_EQ(remotePath(repo / "deep"), "group/sub/project");
  gitIn(repo, {"remote", "add", "origin", "ssh://git@origin.example.com:2222/team/app.git"});
  EXPECT_EQ(remoteHost(repo), "origin.example.com");
  EXPECT_EQ(remotePath(repo), "team/app");
  gitIn(repo, {"remote", "set-url", "origin", "https://origin.example.com/app.git"});
  EXPECT_EQ(remoteHost(repo), "origin.example.com");
  EXPECT_EQ(remotePath(repo), "");  // origin answers, even with a path of one segment
  EXPECT_EQ(remoteHost(root.path()), "");  // no repository
  EXPECT_EQ(remotePath(root.path() / "missing"), "");
}

}  // namespace
}  // namespace quv::workflow::gitlab
