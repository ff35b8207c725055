// Tool discovery in temporary folders (which folders are searched, in which order, and which file counts
// as the program) and the complete environments of git and glab children.
#include "engine/workflow/gitlab/gitlab_discovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/foundation/path_resolution.h"
#include "engine/proc/key_free_env.h"
#include "engine/workflow/gitlab/gitlab_environment.h"
#include "support/temp_dir.h"

namespace quv::workflow::gitlab {
namespace {

using Dirs = std::vector<std::string>;

TEST(GitLabDiscovery, SearchFolders) {
  EXPECT_EQ(searchDirs("/usr/bin::/bin", "/opt/homebrew/bin:/usr/bin", "/home/u"),
            (Dirs{"/usr/bin", "/bin", "/opt/homebrew/bin", "/usr/local/bin", "/home/u/.local/bin"}));
  EXPECT_EQ(searchDirs(std::nullopt, "", "/home/u/"), (Dirs{"/usr/local/bin", "/home/u/.local/bin"}));
  // Exact texts: no normalising; relative entries stay in the list (find passes them over).
  EXPECT_EQ(searchDirs(":/usr/bin/:bin:", "/usr/bin:/usr/local/bin", ""),
            (Dirs{"/usr/bin/", "bin", "/usr/bin", "/usr/local/bin"}));
  const std::string home = path_resolution::currentHome();
  EXPECT_EQ(searchDirs("/x", "").back(), home + "/.local/bin");
}

// Runs the test body in `folder` and goes back to the folder it came from.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

TEST(GitLabDiscovery, FindsTheFirstExecutableFile) {
  test::TempDir root;
  const auto executable = [&](const char* relative) {
    const auto path = root.write(relative, "#!/bin/sh\n");
    ::chmod(path.c_str(), 0755);
    return path;
  };
  std::filesystem::create_directories(root.path() / "dir/glab");  // a folder named glab
  root.write("plain/glab", "not executable");
  const auto real = executable("elsewhere/real-glab");
  std::filesystem::create_directories(root.path() / "linked");
  std::filesystem::create_symlink(real, root.path() / "linked/glab");
  std::filesystem::create_directories(root.path() / "broken");
  std::filesystem::create_symlink(root.path() / "missing", root.path() / "broken/glab");
  executable("bin/glab");
  const auto last = executable("last/glab");
  const auto abs = [&](const char* name) { return (root.path() / name).string(); };

  EXPECT_EQ(find("glab", {abs("missing"), abs("dir"), abs("plain"), abs("broken"), abs("linked"), abs("last")}),
            root.path() / "linked/glab");
  EXPECT_EQ(find("glab", {abs("last") + "/"}), std::filesystem::path(abs("last") + "/glab"));
  EXPECT_EQ(find("glab", {}), std::nullopt);
  // A relative entry names the folder quv runs in: its glab is never used.
  const InFolder inRoot(root.path());
  EXPECT_EQ(find("glab", {"bin", "", "./bin", abs("last")}), last);
  EXPECT_EQ(find("glab", {"bin", "."}), std::nullopt);
}

// What git_safe_env adds to every git (and glab, for the git it runs).
const Environment safeGit = {
    {"GIT_CONFIG_COUNT", "3"},
    {"GIT_CONFIG_KEY_0", "safe.bareRepository"},
    {"GIT_CONFIG_VALUE_0", "explicit"},
    {"GIT_CONFIG_KEY_1", "core.fsmonitor"},
    {"GIT_CONFIG_VALUE_1", "false"},
    {"GIT_CONFIG_KEY_2", "core.pager"},
    {"GIT_CONFIG_VALUE_2", "cat"},
    {"GIT_PAGER", "cat"},
};

Environment with(Environment a, const Environment& b) {
  for (const auto& [name, value] : b) a[name] = value;
  return a;
}

TEST(GitLabEnvironment, GitAndGlabChildren) {
  const Environment base = {
      {"HOME", "/h"},          {"PATH", "/old"},     {"NO_PROMPT", "1"}, {"GLAB_SEND_TELEMETRY", "true"},
      {"GCM_INTERACTIVE", "always"}, {"PAGER", "less"}, {"NO_COLOR", "0"}, {"GIT_TERMINAL_PROMPT", "1"},
  };
  const Dirs dirs = {"/usr/bin", "/bin"};
  EXPECT_EQ(glabEnvironment(base, dirs, {{"GITLAB_HOST", "gitlab.example.com:8443"}, {"PAGER", "more"}}),
            with(safeGit, {
                              {"HOME", "/h"},
                              {"PATH", "/usr/bin:/bin"},
                              {"GLAB_SEND_TELEMETRY", "true"},
                              {"GCM_INTERACTIVE", "always"},
                              {"PAGER", "more"},
                              {"NO_COLOR", "1"},
                              {"GLAB_NO_PROMPT", "1"},
                              {"GLAB_PAGER", "cat"},
                              {"GIT_TERMINAL_PROMPT", "1"},
                              {"SSH_ASKPASS_REQUIRE", "never"},
                              {"GITLAB_HOST", "gitlab.example.com:8443"},
                          }));
  EXPECT_EQ(gitEnvironment(base, dirs), with(safeGit, {
                                                          {"HOME", "/h"},
                                                          {"PATH", "/usr/bin:/bin"},
                                                          {"NO_PROMPT", "1"},
                                                          {"GCM_INTERACTIVE", "always"},
                                                          {"PAGER", "less"},
                                                          {"NO_COLOR", "0"},
                                                          {"GIT_TERMINAL_PROMPT", "0"},
                                                          {"SSH_ASKPASS_REQUIRE", "never"},
                                                      }));
  // With nothing set, the defaults; a glab child without search folders has an empty PATH.
  EXPECT_EQ(glabEnvironment({}, {}, {}), with(safeGit, {
                                                           {"PATH", ""},
                                                           {"NO_COLOR", "1"},
                                                           {"GLAB_NO_PROMPT", "1"},
                                                           {"GLAB_PAGER", "cat"},
                                                           {"PAGER", "cat"},
                                                           {"GLAB_SEND_TELEMETRY", "false"},
                                                           {"GIT_TERMINAL_PROMPT", "0"},
                                                           {"GCM_INTERACTIVE", "never"},
                                                           {"SSH_ASKPASS_REQUIRE", "never"},
                                                       }));
  Environment none;
  noPrompt(none);
  EXPECT_EQ(none, (Environment{{"GIT_TERMINAL_PROMPT", "0"}, {"GCM_INTERACTIVE", "never"}, {"SSH_ASKPASS_REQUIRE", "never"}}));
}

// Neither child gets a provider key (the known ones and those the settings name); glab keeps its own
// credentials, which git never gets. HOME, the SSH agent, proxies and the locale stay for both.
TEST(GitLabEnvironment, NoProviderKeysAndGlabsCredentialsOnlyForGlab) {
  key_free_env::forgetSettingKeys();
  const std::vector<std::string> named = {"MY_ROW_KEY"};
  key_free_env::noteSettingKeys(named);
  Environment base = {
      {"HOME", "/h"},           {"SSH_AUTH_SOCK", "/run/agent"}, {"HTTPS_PROXY", "http://proxy:3128"},
      {"no_proxy", "localhost"}, {"LANG", "ko_KR.UTF-8"},          {"LC_ALL", "C.UTF-8"},
      {"GITLAB_TOKEN", "glpat-x"}, {"GITLAB_ACCESS_TOKEN", "a"},   {"OAUTH_TOKEN", "o"},
      {"GLAB_CONFIG_DIR", "/g"}, {"MY_ROW_KEY", "row-secret"},     {"OTHER", "kept"},
  };
  for (std::string_view name : ownKeyVariables) base[std::string(name)] = "secret";
  const Environment glab = glabEnvironment(base, {"/usr/bin"}, {});
  const Environment git = gitEnvironment(base, {"/usr/bin"});
  key_free_env::forgetSettingKeys();
  for (const Environment* child : {&glab, &git}) {
    for (std::string_view name : ownKeyVariables) EXPECT_FALSE(child->contains(std::string(name))) << name;
    EXPECT_FALSE(child->contains("MY_ROW_KEY"));
    for (const char* kept : {"HOME", "SSH_AUTH_SOCK", "HTTPS_PROXY", "no_proxy", "LANG", "LC_ALL", "OTHER"}) {
      EXPECT_EQ(child->at(kept), base.at(kept)) << kept;
    }
  }
  for (const char* name : {"GITLAB_TOKEN", "GITLAB_ACCESS_TOKEN", "OAUTH_TOKEN", "GLAB_CONFIG_DIR"}) {
    EXPECT_EQ(glab.at(name), base.at(name)) << name;
    EXPECT_FALSE(git.contains(name)) << name;
  }
  for (const auto& [name, value] : git) EXPECT_FALSE(name.starts_with("GLAB_")) << name;
}

}  // namespace
}  // namespace quv::workflow::gitlab
