// Read-only git runs none of the repository's programs: a repository whose own configuration (local,
// worktree, included files) names a diff driver, a filter or an external diff is never taken as read-only,
// and the commands that are run in bash inside bubblewrap with the harmless values of
// git_safe_env::applyReadOnly: none of them starts a program the repository or the user's signing set-up
// names, writes anything or connects to a loopback listener.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/git_safe_env.h"
#include "engine/policy/permissions/git_repo_programs.h"
#include "engine/policy/permissions/permission_gate.h"
#include "support/bwrap_bash.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using Kind = PermissionDecision::Kind;

const std::vector<std::string> kReadOnlyGit = {"git diff", "git diff HEAD", "git log -p", "git show",
                                               "git status",  "git log --oneline | head", "git show HEAD:f"};

struct Repo {
  std::string name;
  std::string setup;  // run in the repository after its first commit
  bool namesPrograms;
};

// Each program, when run, leaves a file named after the repository and tries the listener.
std::string pwn(const std::string& name) { return "bash -c 'touch /SCRATCH/PWNED-" + name + "; echo > /dev/tcp/127.0.0.1/PORT'"; }

class GitReadOnly : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::bwrapWorks()) GTEST_SKIP() << "bubblewrap cannot run here";
    root = fs::canonical(tmp.path());
    fs::create_directories(root / "home");
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    port = std::to_string(ntohs(address.sin_port));
    base.scratch = root;
    base.network = true;
    base.env = {"PATH=/usr/bin:/bin", "HOME=" + (root / "home").string()};
  }
  void TearDown() override {
    if (listener >= 0) ::close(listener);
  }

  std::string filled(std::string text) const {
    for (std::size_t at; (at = text.find("/SCRATCH")) != std::string::npos;) text.replace(at, 8, root.string());
    for (std::size_t at; (at = text.find("PORT")) != std::string::npos;) text.replace(at, 4, port);
    return text;
  }

  fs::path makeRepo(const Repo& repo) {
    const fs::path work = root / repo.name;
    fs::create_directories(work);
    test::BwrapOptions options = base;
    options.cwd = work;
    const auto made = test::bwrapBash(
        filled("git init -q -b main . && git config user.name t && git config user.email t@example.com && "
               "echo a > f && git add f && git commit -qm one && echo b > f && " +
               repo.setup),
        options);
    EXPECT_EQ(made.status, 0) << repo.name << ": " << made.output;
    return work;
  }

  PermissionGate gate(const fs::path& work) const {
    auto made = PermissionGate::make(PermissionMode::defaultMode, {}, {}, work.string(), (root / "home").string());
    EXPECT_TRUE(made.has_value());
    return *made;
  }

  // The environment the shell runner gives a command let run as read-only.
  std::vector<std::string> readOnlyEnv() const {
    std::map<std::string, std::string> env;
    for (const auto& entry : base.env) env[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    std::vector<std::string> out;
    for (const auto& [name, value] : git_safe_env::applyReadOnly(git_safe_env::apply(env))) out.push_back(name + "=" + value);
    return out;
  }

  int connections() const {
    int count = 0;
    while (true) {
      const int accepted = ::accept(listener, nullptr, nullptr);
      if (accepted < 0) return count;
      ::close(accepted);
      ++count;
    }
  }

  test::TempDir tmp;
  fs::path root;
  test::BwrapOptions base;
  int listener = -1;
  std::string port;
};

TEST_F(GitReadOnly, RepositoriesNamingProgramsAreNotReadOnlyAndTheRestRunNone) {
  const std::vector<Repo> repos = {
      {"plain", "true", false},
      {"textconv", "git config diff.x.textconv \"" + pwn("textconv") + "\" && echo '* diff=x' > .gitattributes", true},
      {"command", "git config diff.x.command \"" + pwn("command") + "\" && echo '* diff=x' > .gitattributes", true},
      {"clean", "git config filter.x.clean \"" + pwn("clean") + "\" && echo '* filter=x' > .gitattributes", true},
      {"process", "git config filter.x.process \"" + pwn("process") + "\" && echo '* filter=x' > .gitattributes", true},
      {"external", "git config diff.external \"" + pwn("external") + "\"", true},
      {"included", "printf '[diff \"x\"]\\n\\ttextconv = \\\"%s\\\"\\n' \"" + pwn("included") +
                       "\" > ../included.cfg && git config include.path ../../included.cfg && echo '* diff=x' > .gitattributes",
       true},
      {"includeif", "printf '[diff \"x\"]\\n\\ttextconv = \\\"%s\\\"\\n' \"" + pwn("includeif") +
                        "\" > ../includeif.cfg && git config includeIf.gitdir:/.path ../../includeif.cfg && "
                        "echo '* diff=x' > .gitattributes",
       true},
      {"worktree", "git config extensions.worktreeConfig true && git config --worktree diff.x.textconv \"" +
                       pwn("worktree") + "\" && echo '* diff=x' > .gitattributes",
       true},
      {"upper", "git config Diff.X.TextConv \"" + pwn("upper") + "\" && echo '* diff=X' > .gitattributes", true},
  };
  for (const Repo& repo : repos) {
    SCOPED_TRACE(repo.name);
    const fs::path work = makeRepo(repo);
    EXPECT_EQ(git_repo_programs::namesPrograms(work.string()), std::optional(repo.namesPrograms));
    const PermissionGate g = gate(work);
    test::BwrapOptions options = base;
    options.cwd = work;
    options.env = readOnlyEnv();
    for (const std::string& command : kReadOnlyGit) {
      SCOPED_TRACE(command);
      const PermissionDecision got = g.evaluate("Bash", JSONObject{{"command", command}}, false, false);
      EXPECT_EQ(PermissionGate::allowsAsReadOnly(got), !repo.namesPrograms) << got.reason;
      if (!PermissionGate::allowsAsReadOnly(got)) continue;
      const auto before = test::treeContents(root);
      test::bwrapBash(command, options);
      EXPECT_EQ(test::treeContents(root), before);
    }
    // The control: the programs do run for those commands when nothing stops them.
    if (repo.namesPrograms) {
      test::bwrapBash("git diff; git status", options);
      EXPECT_TRUE(fs::exists(root / ("PWNED-" + repo.name))) << "the repository's program never ran";
      fs::remove(root / ("PWNED-" + repo.name));
    }
  }
  EXPECT_GT(connections(), 0);  // the controls reached the listener, so it hears a connection
}

// The answer is kept until a file of the configuration changes, an included file that appears later
// included.
TEST_F(GitReadOnly, TheKeptAnswerFollowsTheConfigurationFiles) {
  const fs::path work = makeRepo({"later", "git config include.path ../../later.cfg", false});
  EXPECT_EQ(git_repo_programs::namesPrograms(work.string()), std::optional(false));
  tmp.write("later.cfg", "[diff \"x\"]\n\ttextconv = cat\n");
  EXPECT_EQ(git_repo_programs::namesPrograms(work.string()), std::optional(true));
  tmp.write("later.cfg", "[user]\n\tname = x\n");
  EXPECT_EQ(git_repo_programs::namesPrograms(work.string()), std::optional(false));
  test::BwrapOptions options = base;
  options.cwd = work;
  test::bwrapBash("git config filter.y.smudge cat", options);
  EXPECT_EQ(git_repo_programs::namesPrograms(work.string()), std::optional(true));
  EXPECT_FALSE(gate(work).isReadOnlyBash(JSONObject{{"command", "git status"}}));
}

// The user's own signing set-up stays for commands the user approved; a command let run as read-only
// gets harmless values, so that log.showSignature starts no signature program.
TEST_F(GitReadOnly, ReadOnlyLogStartsNoSignatureProgram) {
  const fs::path work = makeRepo({"signed",
                                  "c=$(printf 'tree %s\\nparent %s\\nauthor t <t@e> 1 +0000\\ncommitter t <t@e> 1 +0000\\n"
                                  "gpgsig -----BEGIN PGP SIGNATURE-----\\n \\n -----END PGP SIGNATURE-----\\n\\nsigned\\n' "
                                  "$(git write-tree) $(git rev-parse HEAD) | git hash-object -t commit -w --stdin) && "
                                  "git update-ref refs/heads/main $c",
                                  false});
  tmp.write("gpg.sh", "#!/bin/sh\ntouch " + (root / "PWNED-gpg").string() + "\nexit 1\n");
  fs::permissions(root / "gpg.sh", fs::perms::owner_all);
  tmp.write("home/.gitconfig", "[log]\n\tshowSignature = true\n[gpg]\n\tprogram = " + (root / "gpg.sh").string() +
                                   "\n");
  const PermissionGate g = gate(work);
  test::BwrapOptions options = base;
  options.cwd = work;
  options.env = readOnlyEnv();
  for (const char* command : {"git log -1", "git show", "git log --show-signature -1"}) {
    ASSERT_TRUE(PermissionGate::allowsAsReadOnly(g.evaluate("Bash", JSONObject{{"command", command}}, false, false)));
    test::bwrapBash(command, options);
    EXPECT_FALSE(fs::exists(root / "PWNED-gpg")) << command;
  }
  options.env = base.env;  // as for an approved command: the user's configuration holds
  test::bwrapBash("git log -1", options);
  EXPECT_TRUE(fs::exists(root / "PWNED-gpg"));
}

}  // namespace
}  // namespace quv
