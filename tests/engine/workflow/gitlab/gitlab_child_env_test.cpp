// What of the caller's environment reaches the workflow's git and glab children, seen by the children
// themselves: real git fetching over ssh from stand-ins that record their environment and serve a local
// repository (ssh found on PATH, the user's GIT_SSH and GIT_SSH_COMMAND), and the fake glab. No credential
// gets there (this system's keys, the user's provider keys and randomly named variables whose names say
// they hold one, in any letter case); glab keeps its own; both keep the SSH agent's socket, HOME, the
// locale, proxies and the user's ssh and askpass programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/proc/process_spawn.h"
#include "engine/workflow/gitlab/gitlab_environment.h"
#include "engine/workflow/gitlab/gitlab_git.h"
#include "engine/workflow/gitlab/gitlab_runner.h"
#include "support/command_output.h"
#include "support/fake_gitlab.h"
#include "support/git_answer.h"
#include "support/temp_dir.h"

namespace quv::workflow::gitlab {
namespace {

using test::shellQuoted;

constexpr char kSecret[] = "quv-test-secret-";

// Names whose form says they hold a credential, each with a random stem: "*_API_KEY", "*_TOKEN",
// "*SECRET*", "*_PASSWORD" and "*OAUTH*", some in lower case.
std::vector<std::string> credentialNames(std::mt19937& rng) {
  static constexpr std::string_view stem = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  const auto random = [&](std::size_t least) {
    std::string out(1, static_cast<char>('A' + rng() % 26));
    for (std::size_t n = least + rng() % 10; out.size() < n;) out.push_back(stem[rng() % stem.size()]);
    return out;
  };
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    names.push_back(random(1) + "_API_KEY");
    names.push_back(random(1) + "_TOKEN");
    names.push_back(random(0) + "SECRET" + (rng() % 2 ? random(0) : ""));
    names.push_back(random(1) + "_PASSWORD");
    names.push_back(random(0) + "OAUTH" + (rng() % 2 ? "_" + random(0) : ""));
  }
  for (std::size_t i = 0; i < names.size(); i += 7) {
    for (char& c : names[i]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return names;
}

// key=value lines of /usr/bin/env.
std::map<std::string, std::string> parsed(const std::string& text) {
  std::map<std::string, std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
    const std::string line = text.substr(from, at - from);
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

class GitLabChildEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(20270105);
    base = glab.environment();
    base["PATH"] = (root.path() / "bin").string() + ":" + base["PATH"];
    base["HOME"] = (root.path() / "home").string();
    base["GIT_CONFIG_NOSYSTEM"] = "1";
    const std::map<std::string, std::string> kept = {
        {"SSH_AUTH_SOCK", (root.path() / "agent.sock").string()},
        {"GIT_ASKPASS", "/usr/bin/false"},
        {"LANG", "ko_KR.UTF-8"},
        {"LANGUAGE", "ko"},
        {"LC_ALL", "C.UTF-8"},
        {"https_proxy", "http://proxy.invalid:3128"},
        {"HTTPS_PROXY", "http://proxy.invalid:3128"},
        {"no_proxy", "localhost,127.0.0.1"},
        {"EDITOR", "vi"},
        {"PASSWORD_STORE_DIR", "/store"},
        {"TOKENIZERS_PARALLELISM", "false"},
        {"SSH_ASKPASS", "/usr/bin/false"},
    };
    base.insert(kept.begin(), kept.end());
    keptNames = {"HOME"};
    for (const auto& [name, value] : kept) keptNames.push_back(name);
    std::vector<std::string> credentials = credentialNames(rng);
    for (std::string_view name : ownKeyVariables) credentials.emplace_back(name);
    for (std::string_view name : awsCredentialVariables) credentials.emplace_back(name);
    for (const char* name : {"GEMINI_API_KEY", "ANTHROPIC_AUTH_TOKEN", "CLAUDE_CODE_OAUTH_TOKEN", "OPENROUTER_API_KEY",
                             "API_KEY", "TOKEN", "CI_JOB_TOKEN", "GITHUB_TOKEN"}) {
      credentials.emplace_back(name);
    }
    for (std::size_t i = 0; i < credentials.size(); ++i) base[credentials[i]] = kSecret + std::to_string(i);
    for (const char* name : {"GITLAB_TOKEN", "GITLAB_ACCESS_TOKEN", "OAUTH_TOKEN", "GLAB_CONFIG_DIR"}) {
      base[name] = std::string("glab-own-") + name;
    }
    base["GITLAB_HOST"] = "gitlab.test";
    glab.login("gitlab.test", "dev.user");

    // The repository the stand-ins serve.
    const std::string served = (root.path() / "served").string();
    std::filesystem::create_directories(served);
    test::commandOutput("cd " + shellQuoted(served) + " && export HOME=" + shellQuoted(base["HOME"]) +
                        " GIT_CONFIG_NOSYSTEM=1 && git init -q -b main && echo a > f && git add f && "
                        "git -c user.name=t -c user.email=t@example.com commit -q -m one");
  }

  // An "ssh" in `folder` that records its environment in `folder`.env and serves the repository.
  std::string standIn(const std::string& folder) {
    const std::filesystem::path program = root.write(
        folder + "/ssh", "#!/bin/sh\n/usr/bin/env > " + shellQuoted((root.path() / (folder + ".env")).string()) +
                             "\nexec git-upload-pack " + shellQuoted((root.path() / "served").string()) + "\n");
    ::chmod(program.c_str(), 0755);
    return program.string();
  }

  // What the environment a child recorded must be: no credential, everything kept as it was.
  void expectClean(const std::map<std::string, std::string>& child, bool glabChild) {
    for (const auto& [name, value] : child) {
      EXPECT_FALSE(value.starts_with(kSecret)) << name << " reached the child";
    }
    for (const std::string& name : keptNames) EXPECT_EQ(child.contains(name) ? child.at(name) : "-", base.at(name)) << name;
    for (const char* name : {"GITLAB_TOKEN", "GITLAB_ACCESS_TOKEN", "OAUTH_TOKEN", "GLAB_CONFIG_DIR"}) {
      EXPECT_EQ(child.contains(name), glabChild) << name;
      if (glabChild) {
        EXPECT_EQ(child.at(name), base.at(name));
      }
    }
  }

  test::TempDir root;
  test::FakeGitLab glab;
  Environment base;
  std::vector<std::string> keptNames;
};

TEST_F(GitLabChildEnvironment, GitOverSshKeepsTheAgentAndTheUsersSshAndGetsNoCredential) {
  const struct {
    const char* name;
    const char* variable;  // how git is told the ssh program; none: "ssh" on PATH
  } ways[] = {{"bin", nullptr}, {"program", "GIT_SSH"}, {"command", "GIT_SSH_COMMAND"}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    Environment env = base;
    const std::string program = standIn(way.name);
    if (way.variable != nullptr) {
      env[way.variable] = std::string(way.variable) == "GIT_SSH_COMMAND" ? program + " -o BatchMode=yes" : program;
    }
    const auto ran = git({"ls-remote", "ssh://git@gitlab.test/group/demo.git"}, root.path(), env);
    ASSERT_TRUE(ran) << ran.error().description();
    EXPECT_EQ(ran->status, 0) << ran->err;
    EXPECT_NE(ran->out.find("\trefs/heads/main\n"), std::string::npos) << ran->out;
    const auto child =
        parsed(test::commandOutput("cat " + shellQuoted((root.path() / (std::string(way.name) + ".env")).string())));
    ASSERT_FALSE(child.empty()) << "the ssh stand-in never ran";
    expectClean(child, false);
    if (way.variable != nullptr) {
      EXPECT_EQ(child.at(way.variable), env.at(way.variable));
    }
  }
}

TEST_F(GitLabChildEnvironment, GlabKeepsItsOwnCredentialsAndGetsNoOther) {
  Environment env = base;
  env["GIT_SSH_COMMAND"] = "ssh -o BatchMode=yes";
  env["GIT_SSH"] = "/usr/bin/ssh";
  keptNames.insert(keptNames.end(), {"GIT_SSH_COMMAND", "GIT_SSH", "GITLAB_HOST"});
  base = env;
  const Runner run = execRunner(env, [] { return std::string(); });
  const auto out = run({"auth", "status"}, std::nullopt, root.path(), {});
  ASSERT_TRUE(out) << out.error().description();
  ASSERT_FALSE(glab.calls().empty());
  expectClean(glab.calls().back().environment, true);
}

}  // namespace
}  // namespace quv::workflow::gitlab
