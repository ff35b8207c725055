// Read-only git runs none of the repository's programs: a repository whose own configuration (local,
// worktree, included files) names a diff driver, a filter or an external diff is never taken as read-only,
// and the commands that are run in bash inside bubblewrap with the harmless values of
// git_safe_env::applyReadOnly: none of them starts a program the repository or the user's signing set-up
// names, writes anything or connects to a loopback listener. The check reads what git reads: includes
// resolved and their conditions decided as git does, submodules and linked worktrees, and its kept answer
// goes with any of those files; where it cannot tell, the answer is "names one".
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/git_safe_env.h"
#include "engine/policy/permissions/git_repo_programs.h"
#include "engine/policy/permissions/permission_gate.h"
#include "support/bwrap_bash.h"
#include "support/scoped_env.h"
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
    base.env = {"PATH=/usr/bin:/bin", "HOME=" + (root / "home").string(), "GIT_CONFIG_NOSYSTEM=1",
                "GIT_AUTHOR_NAME=t", "GIT_AUTHOR_EMAIL=t@example.com", "GIT_COMMITTER_NAME=t",
                "GIT_COMMITTER_EMAIL=t@example.com"};
    // The check runs git in this process: it reads the scratch home, never the user's own configuration.
    variables.push_back(std::make_unique<test::ScopedEnv>("HOME", (root / "home").string()));
    variables.push_back(std::make_unique<test::ScopedEnv>("GIT_CONFIG_NOSYSTEM", "1"));
    // The program a repository names in the cases below: it leaves PWNED-<its word>.
    tmp.write("pwn", filled("#!/bin/sh\ntouch /SCRATCH/PWNED-$1\nexec cat\n"));
    fs::permissions(root / "pwn", fs::perms::owner_all);
  }
  void TearDown() override {
    if (listener >= 0) ::close(listener);
  }

  std::string filled(std::string text) const {
    std::string upper = root.string();
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (std::size_t at; (at = text.find("/UPPER")) != std::string::npos;) text.replace(at, 6, upper);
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
  std::vector<std::unique_ptr<test::ScopedEnv>> variables;
  int listener = -1;
  std::string port;
};

TEST_F(GitReadOnly, RepositoriesNamingProgramsAreNotReadOnlyAndTheRestRunNone) {
  int heard = 0;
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
    heard += connections();  // taken as they come, so that the listener's queue never fills
  }
  EXPECT_GT(heard, 0);  // the controls reached the listener, so it hears a connection
}

// Where git finds configuration, case by case, against what git does: each case's program is named so that
// "git status; git diff" runs it wherever git reads it, and the check names it exactly there. In the
// setups NAME is the case's name and PWN its program.
struct Arrangement {
  std::string name;
  std::string setup;
  std::string where;  // the folder judged, relative to the repository
  bool namesPrograms;
};

std::string arranged(std::string setup, const std::string& name) {
  for (std::size_t at; (at = setup.find("PWN")) != std::string::npos;) setup.replace(at, 3, "/SCRATCH/pwn NAME");
  for (std::size_t at; (at = setup.find("NAME")) != std::string::npos;) setup.replace(at, 4, name);
  return setup;
}

const char kSubmodule[] =
    "mkdir ../NAME-src && git -C ../NAME-src init -q -b main && echo a > ../NAME-src/g && "
    "echo '* filter=x' > ../NAME-src/.gitattributes && git -C ../NAME-src add . && git -C ../NAME-src commit -qm s && "
    "git -c protocol.file.allow=always submodule --quiet add ../NAME-src sub && git commit -qm sub && echo b > sub/g && ";

// The answer is kept until a file of the configuration changes, an included file that appears later
// included: one named relative to the including file's folder and one in the home folder; a branch switch
// that an onbranch include follows; a remote a hasconfig include matches; a submodule added, and its own
// file.
TEST_F(GitReadOnly, TheKeptAnswerFollowsTheConfigurationFiles) {
  const fs::path work = makeRepo({"later", "git config include.path ../../later.cfg && git config --add include.path '~/later.cfg'", false});
  const struct {
    std::string step;  // run in the repository
    bool names;        // the answer after it
  } steps[] = {
      {"true", false},
      {"printf '[diff \"x\"]\\n\\ttextconv = cat\\n' > ../later.cfg", true},
      {"printf '[user]\\n\\tname = x\\n' > ../later.cfg", false},
      {"printf '[filter \"y\"]\\n\\tclean = cat\\n' > ~/later.cfg", true},
      {"rm ~/later.cfg", false},
      {"printf '[filter \"y\"]\\n\\tsmudge = cat\\n' > ../branch.cfg && git config includeIf.onbranch:main.path ../../branch.cfg "
       "&& git checkout -q -b other",
       false},
      {"git checkout -q main", true},
      {"git config --unset includeIf.onbranch:main.path", false},
      {"git config 'includeIf.hasconfig:remote.*.url:https://example.com/**.path' ../../branch.cfg", false},
      {"git remote add origin https://example.com/later.git", true},
      {"git remote remove origin", false},
      {arranged(std::string(kSubmodule) + "true", "later"), false},
      {"git -C sub config filter.y.smudge cat", true},
      {"git -C sub config --unset filter.y.smudge", false},
      {"git config filter.y.smudge cat", true},
  };
  test::BwrapOptions options = base;
  options.cwd = work;
  // Answers are kept however recently the files changed; whether the check asks git again shows by git
  // not being found: without a PATH a kept answer still comes, a fresh one cannot be had.
  git_repo_programs::setKeepAfterForTests(std::chrono::nanoseconds(0));
  const auto withoutGit = [&] {
    const test::ScopedEnv noPath("PATH", "");
    return git_repo_programs::namesPrograms(work.string());
  };
  bool first = true;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    const auto ran = test::bwrapBash(filled(step.step), options);
    ASSERT_EQ(ran.status, 0) << ran.output;
    if (!first) EXPECT_EQ(withoutGit(), std::nullopt) << "the answer was kept past a change";
    first = false;
    EXPECT_EQ(git_repo_programs::namesPrograms(work.string()), std::optional(step.names));
    EXPECT_EQ(withoutGit(), std::optional(step.names)) << "the answer was not kept";
    EXPECT_EQ(gate(work).isReadOnlyBash(JSONObject{{"command", "git status"}}), !step.names);
  }
  git_repo_programs::setKeepAfterForTests(std::chrono::seconds(1));
}

TEST_F(GitReadOnly, TheCheckReadsTheConfigurationGitReads) {
  const std::string filter = " && echo '* filter=x' > .gitattributes";
  const std::vector<Arrangement> arrangements = {
      {"home", "git config include.path '~/NAME.cfg' && git config -f ~/NAME.cfg filter.x.clean 'PWN'" + filter, ".",
       true},
      // Relative to the including file's folder, at every step.
      {"relative",
       "mkdir -p ../NAME-a/b && git config include.path ../../NAME-a/one.cfg && "
       "git config -f ../NAME-a/one.cfg include.path b/two.cfg && git config -f ../NAME-a/b/two.cfg filter.x.clean 'PWN'" +
           filter,
       ".", true},
      {"gitdir", "git config -f ../NAME.cfg filter.x.clean 'PWN' && git config includeIf.gitdir:/SCRATCH/NAME/.path ../../NAME.cfg" + filter,
       ".", true},
      {"gitdir-elsewhere",
       "git config -f ../NAME.cfg filter.x.clean 'PWN' && git config includeIf.gitdir:/elsewhere/.path ../../NAME.cfg" + filter, ".",
       false},
      {"gitdir-i",
       "git config -f ../NAME.cfg filter.x.clean 'PWN' && git config includeIf.gitdir/i:/UPPER/NAME/.path ../../NAME.cfg" + filter,
       ".", true},
      {"gitdir-case", "git config -f ../NAME.cfg filter.x.clean 'PWN' && git config includeIf.gitdir:/UPPER/NAME/.path ../../NAME.cfg" + filter,
       ".", false},
      {"onbranch", "git config -f ../NAME.cfg filter.x.clean 'PWN' && git config includeIf.onbranch:main.path ../../NAME.cfg" + filter,
       ".", true},
      {"onbranch-other",
       "git config -f ../NAME.cfg filter.x.clean 'PWN' && git config includeIf.onbranch:feature.path ../../NAME.cfg" + filter, ".",
       false},
      {"hasconfig",
       "git remote add origin https://example.com/NAME.git && git config -f ../NAME.cfg filter.x.clean 'PWN' && "
       "git config 'includeIf.hasconfig:remote.*.url:https://example.com/**.path' ../../NAME.cfg" +
           filter,
       ".", true},
      {"submodule", std::string(kSubmodule) + "git -C sub config filter.x.clean 'PWN'", ".", true},
      {"submodule-include",
       std::string(kSubmodule) + "git -C sub config include.path inner.cfg && git config -f .git/modules/sub/inner.cfg filter.x.clean 'PWN'",
       ".", true},
      {"submodule-home", std::string(kSubmodule) + "git -C sub config include.path '~/NAME.cfg' && git config -f ~/NAME.cfg filter.x.clean 'PWN'",
       ".", true},
      {"submodule-gone", std::string(kSubmodule) + "git -C sub config filter.x.clean 'PWN' && git submodule --quiet deinit -f sub", ".", false},
      {"nested",
       "mkdir ../NAME-in && git -C ../NAME-in init -q -b main && echo a > ../NAME-in/g && "
       "echo '* filter=x' > ../NAME-in/.gitattributes && git -C ../NAME-in add . && git -C ../NAME-in commit -qm in && "
       "mkdir ../NAME-out && git -C ../NAME-out init -q -b main && cd ../NAME-out && "
       "git -c protocol.file.allow=always submodule --quiet add ../NAME-in in && git commit -qm out && cd ../NAME && "
       "git -c protocol.file.allow=always submodule --quiet add ../NAME-out out && "
       "git -c protocol.file.allow=always submodule --quiet update --init --recursive && git commit -qm out && "
       "git -C out/in config filter.x.clean 'PWN' && echo b > out/in/g",
       ".", true},
      {"linked-worktree",
       "git commit -qam two && git worktree add -q ../NAME-wt && git config extensions.worktreeConfig true && "
       "git -C ../NAME-wt config --worktree filter.x.clean 'PWN' && echo '* filter=x' > ../NAME-wt/.gitattributes && "
       "echo c > ../NAME-wt/f",
       "../linked-worktree-wt", true},
      {"main-of-linked",
       "git commit -qam two && git worktree add -q ../NAME-wt && git config extensions.worktreeConfig true && "
       "git -C ../NAME-wt config --worktree filter.x.clean 'PWN'" + filter,
       ".", false},
  };
  for (const Arrangement& arrangement : arrangements) {
    SCOPED_TRACE(arrangement.name);
    const fs::path where =
        fs::weakly_canonical(makeRepo({arrangement.name, arranged(arrangement.setup, arrangement.name), false}) /
                             arrangement.where);
    EXPECT_EQ(git_repo_programs::namesPrograms(where.string()), std::optional(arrangement.namesPrograms));
    EXPECT_EQ(gate(where).isReadOnlyBash(JSONObject{{"command", "git status"}}), !arrangement.namesPrograms);
    // What git does: it runs the program exactly where the check found it named.
    test::BwrapOptions options = base;
    options.cwd = where;
    options.env = readOnlyEnv();
    test::bwrapBash("git status; git diff", options);
    EXPECT_EQ(fs::exists(root / ("PWNED-" + arrangement.name)), arrangement.namesPrograms);
  }
}

// An include whose file the check cannot tell (it hangs on where git is installed, or on a user who does
// not exist) counts as naming a program.
TEST_F(GitReadOnly, AnIncludeTheCheckCannotTellCountsAsAProgram) {
  for (const std::string path : {"%(prefix)/etc/extra.cfg", "~no-such-user-quv/extra.cfg"}) {
    SCOPED_TRACE(path);
    const fs::path work = makeRepo({"untold", "true", false});
    test::BwrapOptions options = base;
    options.cwd = work;
    ASSERT_EQ(test::bwrapBash("git config include.path '" + path + "'", options).status, 0);
    EXPECT_NE(git_repo_programs::namesPrograms(work.string()), std::optional(false));
    EXPECT_FALSE(gate(work).isReadOnlyBash(JSONObject{{"command", "git status"}}));
    fs::remove_all(work);
  }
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
