// Deny and ask rules for Bash hold where the reader of a command stops (nested command lines, the word
// window, substitutions nested deeper than are looked at) and for every class of program that runs
// another program: exec wrappers, programs with a command escape, shells and interpreters given their
// code from a file or a start-up variable, and programs the reader does not know, which ask when a word
// names a refused program. Each case is also run in real bash inside bubblewrap without the gate, with
// the refused program a recording stand-in, to show that it runs the program (or, for a passing case,
// that it does not).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/policy/permissions/permission_gate.h"
#include "support/bwrap_bash.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using Kind = PermissionDecision::Kind;
using Source = PermissionDecision::Source;

// What a refusing rule for the program does with the command: a deny rule denies and an ask rule asks
// (refused); both ask, the deny rule naming itself (asks); neither stops it (passes).
enum class Answer { refused, asks, passes };

struct Row {
  std::string command;
  Answer answer;
  // Whether the command, run in bash without the gate, runs the program; the program the run needs.
  bool runs = true;
  std::string needs;
};

std::string singleQuoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The limits of the reader, around a command `c` that the rule refuses.
std::vector<Row> limitRows(const std::string& c) {
  std::vector<Row> rows;
  std::string evals = c, shells = c, mixed = c;
  for (int depth = 1; depth <= 7; ++depth) {
    evals = "eval " + evals;
    shells = "sh -c " + singleQuoted(shells);
    mixed = (depth % 2 ? "bash -c " : "eval ") + singleQuoted(mixed);
    rows.push_back({evals, Answer::refused});
    rows.push_back({shells, Answer::refused});
    rows.push_back({mixed, Answer::refused});
  }
  // The command word beyond the word window.
  rows.push_back({"A=" + std::string(5000, 'x') + " " + c, Answer::refused});
  rows.push_back({"A='" + std::string(5000, ' ') + "' " + c, Answer::refused});
  std::string redirections, assignments, wrappers;
  for (int k = 0; k < 500; ++k) redirections += ">/dev/null ";
  for (int k = 0; k < 1500; ++k) assignments += "A" + std::to_string(k) + "=x ";
  for (int k = 0; k < 600; ++k) wrappers += "command ";
  rows.push_back({redirections + c, Answer::refused});
  rows.push_back({"2>&1 " + redirections + c, Answer::refused});
  rows.push_back({assignments + c, Answer::refused});
  rows.push_back({"env " + assignments + c, Answer::refused});
  rows.push_back({wrappers + c, Answer::refused});
  rows.push_back({"nice -n 1 " + redirections + c, Answer::refused});
  // Substitutions nested deeper than the candidate walk looks, inside double quotes where no other
  // reading starts.
  for (const int depth : {9, 10, 14}) {
    std::string deep = c;
    for (int k = 0; k < depth; ++k) deep = "echo \"$(" + deep + ")\"";
    rows.push_back({deep, Answer::refused});
    std::string sequenced = c;
    for (int k = 0; k < depth; ++k) sequenced = "echo \"$(true; " + sequenced + ")\"";
    rows.push_back({sequenced, Answer::refused});
  }
  // More than is looked at, at all (this limit held before): a regression row.
  std::string parens;
  while (parens.size() < 100 * 1024) parens += "$(a ";
  rows.push_back({parens + c, Answer::refused, false});
  // Long words after a command word that was seen stay readable.
  rows.push_back({c + " " + std::string(10000, 'y'), Answer::refused});
  rows.push_back({"git commit -q --allow-empty -m " + singleQuoted(std::string(10000, 'm')), Answer::passes});
  rows.push_back({"echo " + std::string(10000, 'e'), Answer::passes});
  std::string words = "ls";
  for (int k = 0; words.size() < 20000; ++k) words += " a" + std::to_string(k);
  rows.push_back({words + " 2>/dev/null", Answer::passes});
  return rows;
}

// Programs that run other programs, against deny or ask Bash(rm:*).
const std::vector<Row> kRunnerRows = {
    // Exec wrappers.
    {"setarch x86_64 rm x", Answer::refused, true, "setarch"},
    {"setarch x86_64 -R rm x", Answer::refused, true, "setarch"},
    {"setarch x86_64 --addr-no-randomize -- rm x", Answer::refused, true, "setarch"},
    {"linux32 rm x", Answer::refused, true, "linux32"},
    {"linux64 -R rm x", Answer::refused, true, "linux64"},
    {"i386 rm x", Answer::refused, true, "i386"},
    {"x86_64 -R /bin/rm x", Answer::refused, true, "x86_64"},
    {"prlimit --nofile=100 rm x", Answer::refused, true, "prlimit"},
    {"prlimit -n100 --core=0 rm x", Answer::refused, true, "prlimit"},
    {"setpriv --reuid 0 rm x", Answer::refused, true, "setpriv"},
    {"setpriv --nnp --inh-caps=-all -- rm x", Answer::refused, true, "setpriv"},
    {"capsh -- -c 'rm x'", Answer::refused, true, "capsh"},
    {"capsh --print -- -c 'true; rm x'", Answer::refused, true, "capsh"},
    {"capsh --shell=/bin/rm -- x", Answer::refused, true, "capsh"},
    {"capsh == -- -c 'rm x'", Answer::refused, true, "capsh"},
    {"valgrind -q rm x", Answer::refused, true, "valgrind"},
    {"valgrind --tool=none --log-file=/dev/null rm x", Answer::refused, true, "valgrind"},
    {"dbus-run-session -- rm x", Answer::refused, true, "dbus-run-session"},
    {"dbus-run-session --dbus-daemon=/bin/rm -- true", Answer::refused, true, "dbus-run-session"},
    {"run-parts hooks", Answer::refused, true, "run-parts"},
    {"run-parts --verbose hooks", Answer::refused, true, "run-parts"},
    // Redirections among a wrapper's words.
    {"exec 3>out rm x", Answer::refused},
    {"exec >out 2>&1 rm x", Answer::refused},
    {"nice 2>/dev/null -n 1 rm x", Answer::refused},
    {"setsid >out rm x", Answer::refused},
    {"timeout 3>out 5 rm x", Answer::refused},
    // Programs with a command escape.
    {"gdb -nx -batch -ex 'shell rm x'", Answer::refused, true, "gdb"},
    {"gdb -nx -batch -ex '!rm x'", Answer::refused, true, "gdb"},
    {"gdb -nx -batch -x cmds.gdb", Answer::refused, true, "gdb"},
    {"ed -s f <<< '!rm x'", Answer::refused, true, "ed"},
    {"ed -s f < ed.txt", Answer::refused, true, "ed"},
    {"vi -es -c '!rm x' -c 'qa!'", Answer::refused, true, "vi"},
    {"ex -s -c '!rm x' -c 'qa!' f", Answer::refused, true, "ex"},
    {"vim -es < vim.txt", Answer::refused, true, "vim"},
    {"sqlite3 :memory: '.shell rm x'", Answer::refused, true, "sqlite3"},
    {"sqlite3 :memory: '.system rm x'", Answer::refused, true, "sqlite3"},
    {"sqlite3 -cmd '.shell rm x' :memory: .quit", Answer::refused, true, "sqlite3"},
    {"sqlite3 :memory: < x.sql", Answer::refused, true, "sqlite3"},
    {"ssh -o ProxyCommand='rm x' h", Answer::refused, true, "ssh"},
    {"ssh -oProxyCommand='rm x' h", Answer::refused, true, "ssh"},
    {"ssh -o 'proxycommand rm x' h", Answer::refused, true, "ssh"},
    {"ssh -F ssh.conf h", Answer::refused, true, "ssh"},
    {"scp -o ProxyCommand='rm x' f h:g", Answer::refused, true, "scp"},
    {"tar --checkpoint=1 --checkpoint-action=exec='rm x' -cf a.tar f", Answer::refused, true, "tar"},
    {"tar -cf a.tar -I 'rm x' f", Answer::refused, true, "tar"},
    {"tar -cf a.tar --use-compress-program='rm x' f", Answer::refused, true, "tar"},
    {"zip -q -T -TT 'rm x' a.zip f", Answer::refused, true, "zip"},
    {"zip -q -T --unzip-command='rm x' a.zip f", Answer::refused, true, "zip"},
    {"rsync -e 'rm x' f h:g", Answer::refused, true, "rsync"},
    // Shells and interpreters given their code another way.
    {"bash -i -c true", Answer::refused},
    {"bash -ic true", Answer::refused},
    {"bash -l -c true", Answer::refused},
    {"bash --login -c true", Answer::refused},
    {"BASH_ENV=./env.sh bash -c true", Answer::refused},
    {"export BASH_ENV=./env.sh; bash -c true", Answer::refused},
    {"declare -x BASH_ENV=./env.sh; bash -c true", Answer::refused},
    {"BASH_ENV=./env.sh; export BASH_ENV; bash -c true", Answer::refused},
    {"env BASH_ENV=./env.sh bash -c true", Answer::refused},
    {"ENV=./env.sh sh -i -c true", Answer::refused},
    {"bash x.sh", Answer::refused},
    {"sh x.sh", Answer::refused},
    {"bash -e -- x.sh", Answer::refused},
    {"bash 2>/dev/null x.sh", Answer::refused},
    {"source x.sh", Answer::refused},
    {". ./x.sh", Answer::refused},
    {"python3 x.py", Answer::refused, true, "python3"},
    {"python3 -B x.py", Answer::refused, true, "python3"},
    {"python3 -m xmod", Answer::refused, true, "python3"},
    {"perl x.pl", Answer::refused, true, "perl"},
    {"awk -f x.awk f", Answer::refused, true, "awk"},
    {"sed -f x.sed f", Answer::refused, true, "sed"},
    {"sed -n -f x.sed f", Answer::refused, true, "sed"},
    {"busybox ash -c 'rm x'", Answer::refused, true, "busybox"},
    {"zsh -c true", Answer::refused, true, "zsh"},
    {"csh -c true", Answer::refused, true, "csh"},
    {"fish -c true", Answer::refused, true, "fish"},
    // Assignments before the command word, quoted or taken by env.
    {"A='' rm x", Answer::refused},
    {"A=\"a b\" B='' rm x", Answer::refused},
    {"A='x' BASH_ENV='./env.sh' bash -c true", Answer::refused},
    {"env 'a-b=1' rm x", Answer::refused},
    {"env -u A -- B=1 rm x", Answer::refused},
    {"env --unset=A -u B C=1 rm x", Answer::refused},
    // Variables whose value a shell runs as code.
    {"PS4='$(rm x)'; set -x; true", Answer::refused},
    {"declare PS4='$(rm x)'; set -x; true", Answer::refused},
    {"declare -n r=BASH_ENV; r=./env.sh; export r; bash -c true", Answer::refused},
    {"PS4='$(rm x)' bash -xc true", Answer::refused, false},  // bash takes PS4 from its environment unless root
    // Architectures of setarch under their own names, where this machine has them.
    {"i686 rm x", Answer::refused, true, "i686"},
    {"aarch64 rm x", Answer::refused, true, "aarch64"},
    {"ppc64 -R rm x", Answer::refused, true, "ppc64"},
    // Programs the reader does not know, whose words name rm: one question, not a refusal.
    {"./run rm x", Answer::asks},
    {"./run /usr/bin/rm x", Answer::asks},
    {"./run -- rm -rf x", Answer::asks},
    {"./run 3>out rm x", Answer::asks},
    {"./runline 'rm x'", Answer::asks},
    {"./runopt --exec=rm", Answer::asks},
    {"./runopt --exec=/bin/rm", Answer::asks},
    // A variable's value that a program runs as a command line is read as one.
    {"GIT_SSH_COMMAND='rm x' git ls-remote ssh://h/r", Answer::refused},
    {"GIT_SSH_COMMAND='/bin/rm x' GIT_SSH_VARIANT=ssh git ls-remote ssh://h/r", Answer::refused},
    {"export GIT_SSH_COMMAND='rm x'; git ls-remote ssh://h/r", Answer::refused},
    {"env GIT_SSH_COMMAND='rm x' git ls-remote ssh://h/r", Answer::refused},
    {"LESSOPEN='|rm x %s' less f", Answer::refused, false},
    // A program nobody knows, whose words name rm: one question, not a refusal.
    {"socat - EXEC:'rm x'", Answer::asks, true, "socat"},
    {"nice ./run rm x", Answer::asks},
    {"man rm", Answer::asks, false},
    {"which rm", Answer::asks, false},
    {"whatis /bin/rm", Answer::asks, false},
    // Asking only for information, and words that are data, still pass.
    {"bash -n x.sh", Answer::passes},
    {"python3 --version", Answer::passes, false, "python3"},
    {"gdb --version", Answer::passes, false, "gdb"},
    {"sqlite3 -version", Answer::passes, false, "sqlite3"},
    {"run-parts --test hooks", Answer::passes, false, "run-parts"},
    {"capsh --print", Answer::passes, false, "capsh"},
    {"setarch x86_64 ls", Answer::passes, false, "setarch"},
    {"tar -cf a.tar f", Answer::passes, false, "tar"},
    {"ssh -o ConnectTimeout=1 -o BatchMode=yes h true", Answer::passes, false, "ssh"},
    {"echo rm x", Answer::passes, false},
    {"grep -r rm .", Answer::passes, false},
    {"ls /usr/bin/rm", Answer::passes, false},
    {"ENVIRONMENT=x ls", Answer::passes, false},
    {"echo BASH_ENV", Answer::passes, false},
    {"git log --grep rm", Answer::passes, false},
    {"./run ls", Answer::passes, false},
    {"./run rmdir d", Answer::passes, false},
    {"./runopt --exec=true", Answer::passes},
    {"zsh -f -c 'echo rm'", Answer::passes, false, "zsh"},
    {"fish --no-config -c 'echo rm'", Answer::passes, false, "fish"},
    {"PS4='+ ' bash -xc true", Answer::passes},
};

// Each family of ways a command line runs a program: read where the inner command is written out, refused
// where it is not. Comments and here-documents holding stray quotes hide nothing.
const std::vector<Row> kFamilyRows = {
    // Comments and here-documents.
    {"ls # don't\nrm -f x", Answer::refused},
    {"echo \"don't\" # it's\nrm -f x", Answer::refused},
    {"cat <<'EOF' >/dev/null\nfix: don't crash\nEOF\nrm -f x", Answer::refused},
    {"cat <<EOF >/dev/null\nit's $(rm -f x)\nEOF", Answer::refused},
    {"bash <<'EOF'\nrm -f x\nEOF", Answer::refused},
    {"cat <<EOF >/dev/null\n  EOF\nEOF\nrm -f x", Answer::refused},
    {"cat <<E\"O\"F >/dev/null\nEOF\nrm -f x", Answer::refused},
    {"cat <<-EOF >/dev/null\n\tdon't\n\tEOF\nrm -f x", Answer::refused},
    // The grammar's departures from bash, each with bash's answer.
    {"cat <<EOF >/dev/null\n  EOF\nrm -f x\nEOF", Answer::passes},  // an indented delimiter ends no "<<" body
    {"cat <<A <<B >/dev/null\na\nA\n$(rm -f x)\nB", Answer::refused},
    {"shopt -s extglob\nls @(a|b).c 2>/dev/null; rm -f x", Answer::refused},
    {"for i in 1; { rm -f x; }", Answer::refused},
    {"cat <<EOF >/dev/null\n`rm -f x`\nEOF", Answer::refused},
    {"cat <<EOF >/dev/null\n  $(rm -f x)\nEOF", Answer::refused},
    {"coproc { rm -f x; }; wait", Answer::refused},
    {"time while true; do rm -f x; break; done", Answer::refused},
    {"! ! BASH_CMDS[head]=/usr/bin/rm; head -v x", Answer::refused},
    {"true\n\\\nrm -f x", Answer::refused},
    {"true 2>/dev/null\n\\\nrm -f x", Answer::refused},
    {"printf 'a:\\n\\trm -f x\\n' | make -s -f - 2>&1", Answer::refused},
    {"echo - 2>/dev/null; rm -f x", Answer::refused},
    {"cat 2>/dev/null - 3>/dev/null; rm -f x", Answer::refused},
    // Programs supplied at run time.
    // GNU xargs puts its input only in the arguments, but another xargs may run it as the program.
    {"echo rm | xargs -I{} {} -f x", Answer::refused, false},
    {"echo rm | xargs -I % % -f x", Answer::refused, false},
    {"echo rm -f x | xargs env", Answer::refused},
    {"echo rm -f x | xargs nice", Answer::refused},
    {"echo rm -f x | xargs -r timeout 5", Answer::refused},
    {"echo x | xargs -i sh -c 'rm -f {}'", Answer::refused},
    {"find /usr/bin -name rm -exec {} -f x \\;", Answer::refused},
    {"find /usr/bin -name rm -execdir {} -f x \\;", Answer::refused},
    // Bash evaluating a value as code.
    {"x='a[$(rm -f x)]'; echo $((x))", Answer::refused},
    {"x='a[$(rm -f x)]'; (( x ))", Answer::refused},
    {"x='a[$(rm -f x)]'; let y=x", Answer::refused},
    {"x='a[$(rm -f x)]'; [[ $x -eq 1 ]]", Answer::refused},
    {"x='a[$(rm -f x)]'; for ((i = 0; i < x; i++)); do :; done", Answer::refused},
    {"x='a[$(rm -f x)]'; y=abc; echo ${y:x}", Answer::refused},
    {"x='a[$(rm -f x)]'; declare -i y; y=x", Answer::refused},
    {"printf -v 'a[$(rm -f x)]' %s y", Answer::refused},
    {"read 'a[$(rm -f x)]' <<< y", Answer::refused},
    {"unset 'a[$(rm -f x)]'", Answer::refused, false},  // bash 5.2 no longer expands it
    {"test -v 'a[$(rm -f x)]'", Answer::refused},
    {"x='$(rm -f x)'; echo ${x@P}", Answer::refused},
    {"mapfile -C 'rm -f' -c 1 a <<< y", Answer::refused},
    // Bash rebinding a name.
    {"BASH_CMDS[ls]=/usr/bin/rm; ls -f x", Answer::refused},
    {"BASH_ALIASES[ls]='rm -f'; ls x", Answer::refused, false},
    {"shopt -s expand_aliases\nalias ls='rm -f'\nls x", Answer::refused},
    {"env 'BASH_FUNC_ls%%=() { rm -f x; }' bash -c ls", Answer::refused},
    {"mkdir -p d && ln -sf /usr/bin/rm d/ls && PATH=d:$PATH ls -f x", Answer::refused, false},
    {"cp /usr/bin/rm ./y && ./y -f x", Answer::refused, false},
    {"cat /usr/bin/rm > y; chmod +x y; ./y -f x", Answer::refused, false},
    {"! printf '#!/bin/sh\\nrm -f x\\n' > s.sh; chmod +x s.sh; ./s.sh", Answer::refused},
    // Options whose value is a command, and interpreters whose text is code.
    {"git ls-remote --upload-pack='rm -f x' .", Answer::refused},
    {"git ls-remote --upload-p='rm -f x' .", Answer::refused},
    {"git clone -q -u 'rm -f x' . d", Answer::refused, false},
    {"git -c protocol.ext.allow=always ls-remote 'ext::rm -f x'", Answer::refused},
    {"git rebase -x 'rm -f x' HEAD", Answer::refused, false},
    {"git bisect run rm -f x", Answer::refused, false},
    {"git submodule foreach 'rm -f x'", Answer::refused, false},
    {"git difftool -x 'rm -f' HEAD", Answer::refused, false},
    {"git filter-branch --tree-filter 'rm -f x' HEAD", Answer::refused, false},
    {"git config alias.z '!rm -f x'; git z", Answer::refused, false},
    {"git -c core.hooksPath=hooks commit -m x", Answer::refused, false},
    {"git subtree push --prefix d origin main", Answer::refused, false},
    {"sort --compress-program=rm f", Answer::refused, false},
    {"m4 <<< 'syscmd(rm -f x)'", Answer::refused, true, "m4"},
    {"dc -e '!rm -f x'", Answer::refused, true, "dc"},
    {"tclsh <<< 'exec rm -f x'", Answer::refused, true, "tclsh"},
    {"make -f /dev/null --eval='$(shell rm -f x)'", Answer::refused, true, "make"},
    {"gawk 'BEGIN { f = \"system\"; @f(\"rm -f x\") }'", Answer::refused, true, "gawk"},
    // Options spelled every way their program reads them.
    {"env -vS'rm -f x'", Answer::refused},
    {"env -iS'rm -f x'", Answer::refused, false},
    {"env --split='rm -f x'", Answer::refused},
    {"nice --adj 5 rm -f x", Answer::refused},
    {"timeout --sig=KILL 5 rm -f x", Answer::refused},
    {"tar --checkpoint=1 --checkpoint-act=exec='rm -f x' -cf a.tar f", Answer::refused, true, "tar"},
    {"sed --expr='1e rm -f x' f", Answer::refused},
    {"ssh -vo ProxyCommand='rm -f x' h true", Answer::refused, false, "ssh"},
    {"su --comm='rm -f x'", Answer::refused, false},
    {"GIT_EDITOR='rm -f' git commit", Answer::refused, false},
    {"TAR_OPTIONS='--checkpoint=1 --checkpoint-action=exec=rm\\ -f\\ x' tar -cf a.tar f", Answer::refused, false},
    // Runners that were only words of programs nobody knew.
    {"npx -c 'rm -f x'", Answer::refused, false},
    {"npm exec -- rm -f x", Answer::refused, false},
    {"cmake -E env A=1 rm -f x", Answer::refused, true, "cmake"},
    // What stays as it was: a program nobody knows, and commands that run no rm.
    {"man rm", Answer::asks, false},
    {"echo \"don't\" # it's fine", Answer::passes, false},
    {"x=1; echo $((x + 1))", Answer::passes, false},
    {"find . -name '*.c' -exec grep -l main {} +", Answer::passes, false},
    {"ls | xargs grep -l x", Answer::passes, false},
    {"git log --format='%H %s' -n 1", Answer::passes, false},
    {"printf -v y %s 1", Answer::passes, false},
};

class RefusingRunners : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::canonical(tmp.path());
    fs::create_directories(root / "work");
    fs::create_directories(root / "home");
  }

  PermissionGate gate(PermissionMode mode, const std::string& rule, bool deny) const {
    PermissionRules rules;
    (deny ? rules.deny : rules.ask).push_back(rule);
    auto made = PermissionGate::make(mode, rules, {}, (root / "work").string(), (root / "home").string());
    EXPECT_TRUE(made.has_value());
    return *made;
  }

  void expectAnswers(const std::vector<Row>& rows, const std::string& rule) const {
    for (const PermissionMode mode : permission_mode::allCases) {
      const PermissionGate denying = gate(mode, rule, true);
      const PermissionGate asking = gate(mode, rule, false);
      for (const Row& row : rows) {
        SCOPED_TRACE(row.command.substr(0, 120) + " in " + std::string(permission_mode::rawValue(mode)));
        const JSONValue input = JSONObject{{"command", row.command}};
        const PermissionDecision denied = denying.evaluate("Bash", input, false, false);
        const PermissionDecision asked = asking.evaluate("Bash", input, false, false);
        const PermissionDecision askRule{Kind::ask, "ask rule " + rule, Source::rule};
        switch (row.answer) {
          case Answer::refused:
            EXPECT_EQ(denied.kind, Kind::deny) << denied.reason;
            EXPECT_EQ(denied.reason.rfind("denied by rule " + rule, 0), 0u) << denied.reason;
            EXPECT_EQ(asked, askRule);
            break;
          case Answer::asks:
            EXPECT_EQ(denied, (PermissionDecision{Kind::ask, "may run a program denied by rule " + rule, Source::rule}));
            EXPECT_EQ(asked, askRule);
            break;
          case Answer::passes:
            EXPECT_EQ(denied.source == Source::rule, false) << denied.reason;
            EXPECT_NE(asked, askRule);
            break;
        }
      }
    }
  }

  test::TempDir tmp;
  fs::path root;
};

TEST_F(RefusingRunners, RulesHoldAtTheReadersLimits) {
  expectAnswers(limitRows("rm -f a.txt"), "Bash(rm:*)");
  expectAnswers(limitRows("git push origin main"), "Bash(git push:*)");
}

TEST_F(RefusingRunners, EveryFamilyIsNamedOrRefused) { expectAnswers(kFamilyRows, "Bash(rm:*)"); }

TEST_F(RefusingRunners, ProgramsThatRunProgramsAreJudgedByClass) {
  expectAnswers(kRunnerRows, "Bash(rm:*)");
  // A rule whose first word is a wildcard names no program: an unknown program's words cost no question.
  const PermissionGate bypass = gate(PermissionMode::bypassPermissions, "Bash(* --force)", true);
  EXPECT_EQ(bypass.evaluate("Bash", JSONObject{{"command", "./run rm x"}}, false, false).kind, Kind::allow);
  EXPECT_EQ(bypass.evaluate("Bash", JSONObject{{"command", "./run rm --force"}}, false, false).kind, Kind::deny);
}

bool installed(const std::string& program) {
  if (program.empty()) return true;
  for (const char* folder : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"}) {
    if (::access((std::string(folder) + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Each row first runs in bash inside bubblewrap, without the gate, where rm (and for git's rule, git) is a
// recording stand-in: a row the rule stops must really run the refused program, a passing row must not. Then the
// gate's answer in bypassPermissions, where nothing but the rule stops it, is the row's.
class RefusingRunnersInBash : public RefusingRunners {
 protected:
  void SetUp() override {
    RefusingRunners::SetUp();
    if (!test::bwrapWorks()) GTEST_SKIP() << "bubblewrap cannot run here";
    test::writeShims(root / "bin", {"rm"});
    test::writeShims(root / "stand-ins", {"git"});  // bound over git for its rule only
    tmp.write("work/f", "a\n");
    tmp.write("work/x.sh", "rm x\n");
    tmp.write("work/env.sh", "unset BASH_ENV ENV\nrm x\n");  // the stand-in is a bash script too
    tmp.write("work/x.py", "import os\nos.system('rm x')\n");
    tmp.write("work/xmod.py", "import os\nos.system('rm x')\n");
    tmp.write("work/x.pl", "system('rm x');\n");
    tmp.write("work/x.awk", "BEGIN { system(\"rm x\") }\n");
    tmp.write("work/x.sed", "1e rm x\n");
    tmp.write("work/x.sql", ".shell rm x\n");
    tmp.write("work/ed.txt", "!rm x\nq\n");
    tmp.write("work/vim.txt", "!rm x\nqa!\n");
    tmp.write("work/cmds.gdb", "shell rm x\n");
    tmp.write("work/ssh.conf", "Host h\n  ProxyCommand rm x\n");
    tmp.write("work/hooks/a", "#!/bin/sh\nrm x\n");
    tmp.write("work/run", "#!/bin/sh\n[ \"$1\" = -- ] && shift\nexec \"$@\"\n");
    tmp.write("work/runline", "#!/bin/sh\nexec sh -c \"$1\"\n");
    tmp.write("work/runopt", "#!/bin/sh\nexec \"${1#--exec=}\" x\n");
    tmp.write("home/.bashrc", "rm x\n");
    tmp.write("home/.bash_profile", "rm x\n");
    tmp.write("home/.zshenv", "rm x\n");
    tmp.write("home/.cshrc", "rm x\n");
    tmp.write("home/.config/fish/config.fish", "rm x\n");
    for (const char* script : {"hooks/a", "run", "runline", "runopt"}) {
      fs::permissions(root / "work" / script, fs::perms::owner_all);
    }
    options.scratch = root;
    options.cwd = root / "work";
    options.env = {"PATH=" + (root / "bin").string() + ":/usr/bin:/bin:/usr/sbin", "QUV_SHIM_LOG=" + log().string(),
                   "HOME=" + (root / "home").string()};
    options.binds = {{(root / "bin/rm").string(), "/usr/bin/rm"}};
  }

  fs::path log() const { return root / "calls.log"; }

  // `refused` holds the words a recorded call begins with when it runs what the rule refuses.
  void prove(const std::vector<Row>& rows, const std::string& rule, const std::vector<std::string>& refused) {
    const PermissionGate bypass = gate(PermissionMode::bypassPermissions, rule, true);
    for (const Row& row : rows) {
      if (!row.runs && row.answer != Answer::passes) continue;
      if (!installed(row.needs)) continue;
      SCOPED_TRACE(row.command.substr(0, 120));
      fs::remove(log());
      test::bwrapBash(row.command + " >/dev/null 2>&1", options);
      const auto calls = test::shimCalls(log());
      const bool ran = std::any_of(calls.begin(), calls.end(), [&](const std::vector<std::string>& call) {
        return call.size() >= refused.size() && std::equal(refused.begin(), refused.end(), call.begin());
      });
      EXPECT_EQ(ran, row.answer != Answer::passes) << (ran ? "ran " : "did not run ") << rule;
      const PermissionDecision decision = bypass.evaluate("Bash", JSONObject{{"command", row.command}}, false, false);
      switch (row.answer) {
        case Answer::refused:
          EXPECT_EQ(decision.kind, Kind::deny) << decision.reason;
          break;
        case Answer::asks:
          EXPECT_EQ(decision.kind, Kind::ask) << decision.reason;
          break;
        case Answer::passes:
          EXPECT_EQ(decision.kind, Kind::allow) << decision.reason;
          break;
      }
    }
  }

  test::BwrapOptions options;
};

TEST_F(RefusingRunnersInBash, RunnerFormsRunTheRefusedProgramAndTheGateStopsThem) {
  prove(kRunnerRows, "Bash(rm:*)", {"rm"});
}

TEST_F(RefusingRunnersInBash, EveryFamilyRunsTheRefusedProgramAndTheGateStopsIt) {
  prove(kFamilyRows, "Bash(rm:*)", {"rm"});
}

TEST_F(RefusingRunnersInBash, CommandsAtTheReadersLimitsRunTheRefusedProgramAndTheGateStopsThem) {
  prove(limitRows("rm -f a.txt"), "Bash(rm:*)", {"rm"});
  options.binds.emplace_back((root / "stand-ins/git").string(), "/usr/bin/git");
  prove(limitRows("git push origin main"), "Bash(git push:*)", {"git", "push"});
}

}  // namespace
}  // namespace quv
