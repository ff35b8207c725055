// Deny and ask rules for Bash see the command bash will run: operators glued to words, the programs that
// run their arguments or their standard input, the subcommand after global options, and command words
// bash makes by expansion (which no rule can be matched against). Every command the gate lets past a deny
// rule also runs in real bash inside bubblewrap, where the denied program is a recording stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/policy/permissions/bash_command.h"
#include "engine/policy/permissions/bash_reasons.h"
#include "engine/policy/permissions/bash_syntax.h"
#include "engine/policy/permissions/permission_gate.h"
#include "support/bwrap_bash.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using Kind = PermissionDecision::Kind;
using bash_command::RefusingMatch;

// What deny Bash(rm:*) should make of a command. denied means an rm was found where bash would run
// it; unreadable means the text does not tell what runs, which a deny rule refuses as well; passes
// means only that this rule does not apply, so the mode may still ask or deny.
enum class Verdict { denied, unreadable, passes };

// One row of kRmCases, which three tests share: the matcher alone, the gate in each mode, and real
// bash. A row that the bypass gate allows is executed in bubblewrap, so a new one has to be fit to
// run there. The near misses matter as much as the hits: with a quoted delimiter, as in cat
// <<'EOF', the body is plain data, while after cat <<EOF bash expands the body and so runs the
// $(rm x) in it.
struct Case {
  std::string command;
  Verdict verdict;
};

// Deny Bash(rm:*): each command either runs rm in a way the rule sees, or cannot be read, or runs no rm.
const std::vector<Case> kRmCases = {
    // Operators glued to the command word.
    {"rm>out -rf x", Verdict::denied},
    {"rm<in x", Verdict::denied},
    {"rm&>/dev/null x", Verdict::denied},
    {"echo a;rm x", Verdict::denied},
    {"(rm x)", Verdict::denied},
    {"2>/dev/null rm x", Verdict::denied},
    // Line continuations, which bash removes before it reads the words.
    {"r\\\nm x", Verdict::denied},
    {"\\\nrm x", Verdict::denied},
    {"\"r\"\\\n\"m\" x", Verdict::denied},
    {"r\\\n\\\nm x", Verdict::denied},
    {"echo a; r\\\nm x", Verdict::denied},
    {"bash -c 'r\\\nm x'", Verdict::denied},
    {"echo r\\\nm x", Verdict::passes},
    // Exec wrappers.
    {"setsid rm x", Verdict::denied},
    {"setsid -f rm x", Verdict::denied},
    {"ionice -c 3 rm x", Verdict::denied},
    {"chrt -f 10 rm x", Verdict::denied},
    {"taskset 0x1 rm x", Verdict::denied},
    {"taskset -c 0 rm x", Verdict::denied},
    {"flock /tmp/l rm x", Verdict::denied},
    {"flock -w 1 /tmp/l -c 'rm x'", Verdict::denied},
    {"flock --command='rm x' /tmp/l", Verdict::denied},
    {"unshare -r rm x", Verdict::denied},
    {"nsenter -t 1 -m rm x", Verdict::denied},
    {"chroot / rm x", Verdict::denied},
    {"runuser -u root -- rm x", Verdict::denied},
    {"su -c 'rm x' root", Verdict::denied},
    {"sg root 'rm x'", Verdict::denied},
    {"sg root -c 'rm x'", Verdict::denied},
    {"script -qc 'rm x' /dev/null", Verdict::denied},
    {"strace -f -o /dev/null rm x", Verdict::denied},
    {"fakeroot -- rm x", Verdict::denied},
    {"sudo -u root rm x", Verdict::denied},
    {"sudo FOO=1 rm x", Verdict::denied},
    {"doas -u root rm x", Verdict::denied},
    {"watch -n 1 rm x", Verdict::denied},
    {"watch 'rm x'", Verdict::denied},
    {"parallel rm ::: a b", Verdict::denied},
    {"find . -exec rm {} \\;", Verdict::denied},
    {"find . -name a -execdir /bin/rm -f {} +", Verdict::denied},
    {"find . -ok rm {} \\;", Verdict::denied},
    {"busybox rm x", Verdict::denied},
    {"nice -n 1 setsid sudo rm x", Verdict::denied},
    // Shells in any option order, with "--", on a here-string.
    {"bash -x -c 'rm x'", Verdict::denied},
    {"bash -c -x 'rm x'", Verdict::denied},
    {"bash -c -- 'rm x'", Verdict::denied},
    {"bash -o pipefail -c 'rm x'", Verdict::denied},
    {"bash --norc -ec 'rm x'", Verdict::denied},
    {"sh -euc 'rm x'", Verdict::denied},
    {"bash <<< 'rm x'", Verdict::denied},
    {"<<<'rm x' sh", Verdict::denied},
    {"trap 'rm x' EXIT", Verdict::denied},
    {"trap -- 'rm x' EXIT", Verdict::denied},
    {"env -- TAR_OPTIONS=$'--checkpoint=1\\n--checkpoint-action=exec=rm\\ x' tar -cf /dev/null f", Verdict::unreadable},
    {"eval -- rm x", Verdict::denied},
    {"su -s /bin/rm root x", Verdict::denied},
    {"runuser -u u --shell=/bin/rm -- x", Verdict::denied},
    {"eval -- 'rm x'", Verdict::denied},
    {"git -c alias.x='!rm -rf y' x", Verdict::denied},
    {"git -c core.pager='rm y' log", Verdict::denied},
    // Configuration keys whose value git runs: a "!command" of a credential helper or a submodule's update,
    // the tools' commands and programs, and alias names in any letter case.
    {"git -c credential.helper='!rm x' fetch", Verdict::denied},
    {"git -c credential.https://h.helper='!rm x' fetch", Verdict::denied},
    {"git -c submodule.s.update='!rm x' submodule update", Verdict::denied},
    {"git -c difftool.t.cmd='rm x' difftool -t t", Verdict::denied},
    {"git -c difftool.t.path=/bin/rm difftool -t t", Verdict::denied},
    {"git -c core.askPass=/bin/rm fetch", Verdict::denied},
    {"git -c core.gitProxy='rm x' fetch git://h/x", Verdict::denied},
    {"git -c interactive.diffFilter='rm x' add -p", Verdict::denied},
    {"git -c gpg.ssh.defaultKeyCommand='rm x' commit -S", Verdict::denied},
    {"git -c sendemail.toCmd='rm x' send-email a.patch", Verdict::denied},
    {"git -c imap.tunnel='rm x' imap-send", Verdict::denied},
    {"git -c uploadpack.packObjectsHook='rm x' fetch", Verdict::denied},
    {"git -c trailer.a.cmd='rm x' interpret-trailers", Verdict::denied},
    {"git -c alias.Y='!rm x' y", Verdict::denied},
    {"git -c alias.y='!rm x' Y", Verdict::denied},
    {"git config Alias.Y '!rm x' && git y", Verdict::denied},
    {"git -c alias.x=x2 -c alias.x2='!rm x' x", Verdict::denied},
    {"git ls-remote --exec='rm x' origin", Verdict::denied},
    {"git --exec-path=/tmp/e status", Verdict::unreadable},
    // Command words bash makes by expansion, and code no rule can read.
    {"$CMD x", Verdict::unreadable},
    {"\"$@\"", Verdict::unreadable},
    {"${CMD} x", Verdict::unreadable},
    {"$(echo rm) x", Verdict::unreadable},
    {"`echo rm` x", Verdict::unreadable},
    {"r* x", Verdict::unreadable},
    {"r? x", Verdict::unreadable},
    {"[r]m x", Verdict::unreadable},
    {"{rm,x} y", Verdict::unreadable},
    {"FOO=1 $CMD x", Verdict::unreadable},
    {"sudo $CMD x", Verdict::unreadable},
    {"nice -n 1 \"$CMD\" x", Verdict::unreadable},
    {"echo 'rm x' | bash", Verdict::unreadable},
    {"echo 'rm x' | sh -s", Verdict::unreadable},
    {"bash < <(echo rm x)", Verdict::unreadable},
    {"bash <(echo rm x)", Verdict::unreadable},
    {"bash /dev/stdin < f", Verdict::unreadable},
    {"sh -c \"$X\"", Verdict::unreadable},
    {"bash -c \"r\"$X", Verdict::unreadable},
    {"eval \"$X\"", Verdict::unreadable},
    {"env -S \"$X\"", Verdict::unreadable},
    {"trap \"$X\" EXIT", Verdict::unreadable},
    {"alias ls=\"$X\"", Verdict::unreadable},
    {"python3 -c 'import os'", Verdict::unreadable},
    // Interpreters and programs with a command language of their own, beyond the usual ones.
    {"ipython -c 'import os'", Verdict::unreadable},
    {"sbcl --eval '(sb-ext:run-program \"/bin/rm\" (list \"x\"))'", Verdict::unreadable},
    {"racket -e '(system \"rm x\")'", Verdict::unreadable},
    {"erl -noshell -eval 'os:cmd(\"rm x\"), halt().'", Verdict::unreadable},
    {"ghc -e ':! rm x'", Verdict::unreadable},
    {"psql -c '\\! rm x'", Verdict::unreadable},
    {"mysql -e 'system rm x'", Verdict::unreadable},
    {"lftp -c '!rm x'", Verdict::unreadable},
    {"ftp <<< '!rm x'", Verdict::unreadable},
    {"gnuplot -e 'system \"rm x\"'", Verdict::unreadable},
    {"octave --eval 'system(\"rm x\")'", Verdict::unreadable},
    {"duckdb -c '.shell rm x'", Verdict::unreadable},
    {"lldb -o 'platform shell rm x'", Verdict::unreadable},
    {"original-awk 'BEGIN{system(\"rm x\")}'", Verdict::unreadable},
    {"psql --version", Verdict::passes},
    {"python3 -Ic 'import os'", Verdict::unreadable},
    {"python3", Verdict::unreadable},
    {"perl -e 'print 1'", Verdict::unreadable},
    {"perl -lane 'print'", Verdict::unreadable},
    {"ruby -e 'p 1'", Verdict::unreadable},
    {"node -e 'x'", Verdict::unreadable},
    {"node --eval='x'", Verdict::unreadable},
    {"awk 'BEGIN { system(\"id\") }'", Verdict::unreadable},
    {"awk '{ print | \"sh\" }' f", Verdict::unreadable},
    {"sed 's/a/b/e' f", Verdict::unreadable},
    {"sed -n '1e id' f", Verdict::unreadable},
    {"xargs sh", Verdict::unreadable},
    {"parallel", Verdict::unreadable},
    // Literal commands that run no rm keep passing.
    {"echo rm", Verdict::passes},
    {"ls -la", Verdict::passes},
    {"grep -r rm .", Verdict::passes},
    {"rmdir d", Verdict::passes},
    {"find . -name rm", Verdict::passes},
    {"env FOO=rm ls", Verdict::passes},
    {"echo $HOME", Verdict::passes},
    {"ls $(pwd)", Verdict::passes},
    {"cat \"$f\"", Verdict::passes},
    {"x=$(date) && echo $x", Verdict::passes},
    {"for f in a b; do echo $f; done", Verdict::passes},
    {"bash x.sh", Verdict::unreadable},
    {"bash -n x.sh", Verdict::passes},
    {"python3 x.py", Verdict::unreadable},
    {"python3 -m json.tool f", Verdict::unreadable},
    {"awk '{ print $1 }' f", Verdict::passes},
    {"sed 's/a/b/' f", Verdict::passes},
    {"sed -i s/a/b/ f", Verdict::passes},
    {"sed -n 'w out' f", Verdict::passes},
    {"git -C sub log --oneline", Verdict::passes},
    {"git -c alias.x=status x", Verdict::passes},
    {"git -c credential.helper=store fetch", Verdict::passes},
    {"git --exec-path", Verdict::passes},
    {"git -c alias.log='log --oneline' log", Verdict::passes},
    {"git -c alias.a=b -c alias.b=a a", Verdict::passes},
    {"setsid ls", Verdict::passes},
    {"bash -c 'ls x'", Verdict::passes},
    {"echo 'rm x'", Verdict::passes},
    {"find . -exec ls {} \\;", Verdict::passes},
    {"for f in *.c; do echo $f; done", Verdict::passes},
    {"case $x in *) echo a;; esac", Verdict::passes},
    {"[[ $x == y* ]] && echo a", Verdict::passes},
    {"(( $x > 1 )) && echo a", Verdict::passes},
    {"echo $(( $x + 1 ))", Verdict::passes},
    {"arr=(*.c) && echo ${arr[0]}", Verdict::passes},
    {"echo $(( $(rm x) + 1 ))", Verdict::denied},
    {"case $x in *) rm x;; esac", Verdict::denied},
    {"for f in a; do $f; done", Verdict::unreadable},
    // A here-document's lines are data, unless a shell reads them.
    {"cat <<EOF\nrm\nEOF", Verdict::passes},
    {"cat <<'EOF'\nrm x\nEOF", Verdict::passes},
    {"bash <<EOF\nrm x\nEOF", Verdict::denied},
    {"bash <<'EOF'\necho $(date)\nrm x\nEOF", Verdict::denied},
    {"bash <<EOF\necho $x\nEOF", Verdict::unreadable},
    {"cat <<EOF\n$(rm x)\nEOF", Verdict::denied},
};

// Gives each test its own directory tree and a way to build gates over it. GoogleTest makes a new
// fixture object for each test, so repositories and logs left by one do not reach the next.
class RefusingRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // canonical resolves symbolic links and needs the directory to exist. Paths built from root
    // then have one spelling, both in the gate and in the sandbox options.
    root = fs::canonical(tmp.path());
    // sub has to exist for spellings such as "git -C sub/.. push origin main": git changes into
    // that directory first, and the control run would fail without it.
    fs::create_directories(root / "work/sub");
    fs::create_directories(root / "home");
  }

  // Builds a gate from deny and ask rules only; the allow list stays empty, so an allow decision
  // owes nothing to an allow rule. The check is an EXPECT because ASSERT cannot be used in a
  // function that returns a value. The gate is taken out of the result right after it, so callers
  // must pass rules that make accepts.
  PermissionGate gate(PermissionMode mode, std::vector<std::string> deny, std::vector<std::string> ask = {}) const {
    PermissionRules rules;
    rules.deny = std::move(deny);
    rules.ask = std::move(ask);
    auto made = PermissionGate::make(mode, rules, {}, (root / "work").string(), (root / "home").string());
    EXPECT_TRUE(made.has_value());
    return *made;
  }

  test::TempDir tmp;
  fs::path root;
};

// Checks the matcher without a gate or a mode. If only the gate test fails, the cause lies in how
// the gate uses the match and not in the reading of the command.
TEST_F(RefusingRules, TheMatcherSeesWhatBashRuns) {
  for (const Case& c : kRmCases) {
    SCOPED_TRACE(c.command);
    const RefusingMatch expected = c.verdict == Verdict::denied       ? RefusingMatch::matched
                                   : c.verdict == Verdict::unreadable ? RefusingMatch::unreadable
                                                                      : RefusingMatch::none;
    EXPECT_EQ(bash_command::refusingMatch("rm:*", c.command), expected);
    // Permitting rules stay textual: a spelling the refusing side unwraps is no reason to allow.
    if (c.command.rfind("rm", 0) != 0) EXPECT_FALSE(bash_command::matches("rm:*", c.command, true));
  }
}

TEST_F(RefusingRules, TheGateRefusesInEveryModeAndAsksForAnAskRule) {
  for (const PermissionMode mode : permission_mode::allCases) {
    // The same rule text sits once in the deny list and once in the ask list, so each row shows
    // both outcomes in each mode. The rule has to win even in bypassPermissions.
    const PermissionGate denying = gate(mode, {"Bash(rm:*)"});
    const PermissionGate asking = gate(mode, {}, {"Bash(rm:*)"});
    for (const Case& c : kRmCases) {
      SCOPED_TRACE(c.command + " in " + std::string(permission_mode::rawValue(mode)));
      const JSONValue input = JSONObject{{"command", c.command}};
      const PermissionDecision denied = denying.evaluate("Bash", input, false, false);
      const PermissionDecision asked = asking.evaluate("Bash", input, false, false);
      switch (c.verdict) {
        case Verdict::denied:
          // Whole decisions are compared, so a match that could be read must carry the bare rule,
          // with nothing after it.
          EXPECT_EQ(denied, (PermissionDecision{Kind::deny, "denied by rule Bash(rm:*)", PermissionDecision::Source::rule}));
          EXPECT_EQ(asked, (PermissionDecision{Kind::ask, "ask rule Bash(rm:*)", PermissionDecision::Source::rule}));
          break;
        case Verdict::unreadable:
          EXPECT_EQ(denied.kind, Kind::deny);
          EXPECT_EQ(denied.source, PermissionDecision::Source::rule);
          EXPECT_TRUE(denied.reason.starts_with("denied by rule Bash(rm:*): ")) << denied.reason;
          // The fixed start "denied by rule Bash(rm:*): " is 15 + 10 + 2 = 27 characters long, so
          // substr(27) leaves the explanation alone, which has to be one of the texts in why::all.
          // Another rule text would need another number. The view points into denied.reason, which
          // lives until the end of this round.
          EXPECT_NE(std::find(std::begin(bash_command::why::all), std::end(bash_command::why::all),
                              std::string_view(denied.reason).substr(27)),
                    std::end(bash_command::why::all))
              << denied.reason;
          // An ask rule also takes an unreadable command as a match, but its reason stays the bare
          // rule, without the explanation that the deny side adds.
          EXPECT_EQ(asked, (PermissionDecision{Kind::ask, "ask rule Bash(rm:*)", PermissionDecision::Source::rule}));
          break;
        case Verdict::passes:
          // Only the cause is checked, not the outcome: the mode may ask about or deny a passing
          // command on its own grounds, as default mode does when no rule matches.
          EXPECT_EQ(denied.reason.rfind("denied by rule", 0), std::string::npos) << denied.reason;
          EXPECT_NE(asked.reason, "ask rule Bash(rm:*)");
          break;
      }
    }
  }
}

// A refusal for a command that cannot be read says what could not be read.
TEST_F(RefusingRules, RefusalsSayWhatCouldNotBeRead) {
  namespace why = bash_command::why;
  // Each row holds a specifier, a command and the expected explanation. Two rows cross a limit:
  // "echo " plus kMaxParsedBytes letters is five bytes longer than that constant, and six nested
  // evals go deeper than is followed. In the here-document row the line "EOF " ends in a blank, so
  // it does not close the document, and ls still belongs to the body.
  const std::vector<std::tuple<std::string, std::string, std::string_view>> cases = {
      {"rm:*", "$CMD x", why::expandedProgram},
      {"rm:*", "sh -c \"$X\"", why::expandedLine},
      {"git push:*", "git $SUB origin", why::expandedWord},
      {"rm:*", "echo 'rm x' | bash", why::standardInput},
      {"rm:*", "bash x.sh", why::scriptFile},
      {"rm:*", "bash -i -c true", why::startupFiles},
      {"rm:*", "BASH_ENV=./env.sh bash -c true", why::codeVariable},
      {"rm:*", "python3 -c 'import os'", why::interpreter},
      {"rm:*", "gdb -nx -batch -x cmds.gdb", why::commandLanguage},
      {"rm:*", "ssh -F ssh.conf h", why::configFile},
      {"rm:*", "git -c core.pager=\"$P\" log", why::configuredProgram},
      {"rm:*", "echo (", why::grammar},
      {"rm:*", "cat <<EOF\nx\nEOF \nls", why::hereDocument},
      {"rm:*", "echo " + std::string(bash_command::kMaxParsedBytes, 'x'), why::tooLarge},
      {"rm:*", "eval eval eval eval eval eval ls", why::tooDeep},
  };
  for (const auto& [spec, command, tail] : cases) {
    // Cuts the trace to 80 characters, as the too-large row would otherwise print its whole
    // command on a failure.
    SCOPED_TRACE(command.substr(0, 80));
    // The match and its explanation are asked of one object built from the command, so both speak
    // of the same reading.
    const bash_command::RefusingForms forms(command);
    EXPECT_EQ(forms.match(spec), RefusingMatch::unreadable);
    EXPECT_EQ(forms.reason(spec), tail);
    // The explanation that the matcher gave must reach the decision word for word, after the rule
    // text and ": ". In bypassPermissions the deny can be put down to the rule and not to the
    // mode.
    const PermissionGate denying = gate(PermissionMode::bypassPermissions, {"Bash(" + spec + ")"});
    EXPECT_EQ(denying.evaluate("Bash", JSONObject{{"command", command}}, false, false),
              (PermissionDecision{Kind::deny, "denied by rule Bash(" + spec + "): " + std::string(tail),
                                  PermissionDecision::Source::rule}));
  }
}

// A several-word rule: the subcommand is found after the program's global options, and an expanding word
// where the rule names the subcommand cannot be matched. Other programs keep their words in place.
TEST_F(RefusingRules, SeveralWordRulesLookPastGlobalOptions) {
  // The matcher has to tell an option's value from the subcommand. In "git -C push status" push is
  // the value of -C and the subcommand is status, so nothing matches. An option that git does not
  // have may or may not take a value, so both "--unknown-flag push" and "--unknown value push"
  // have to match. gitk begins like git but is another program, so its $X does not matter to the
  // rule.
  const std::vector<std::pair<std::string, RefusingMatch>> cases = {
      {"git -C sub push origin main", RefusingMatch::matched},
      {"git --git-dir=.git push", RefusingMatch::matched},
      {"git --git-dir .git --work-tree . push", RefusingMatch::matched},
      {"git -c push.default=current push", RefusingMatch::matched},
      {"git --no-pager -P push", RefusingMatch::matched},
      {"git --unknown-flag push", RefusingMatch::matched},
      {"git --unknown value push", RefusingMatch::matched},
      {"git -c alias.p=push p origin", RefusingMatch::matched},
      {"git $SUB origin", RefusingMatch::unreadable},
      {"git -C sub \"$SUB\"", RefusingMatch::unreadable},
      {"git --config-env=alias.p=ENV p", RefusingMatch::unreadable},
      {"git -C push status", RefusingMatch::none},
      {"git status push", RefusingMatch::none},
      {"git log --grep push", RefusingMatch::none},
      {"echo $SUB", RefusingMatch::none},
      {"gitk $X", RefusingMatch::none},
  };
  for (const auto& [command, expected] : cases) EXPECT_EQ(bash_command::refusingMatch("git push:*", command), expected) << command;
  // These programs have global options of their own: --prefix takes web as its value, while
  // --silent and docker's -D take none. cargo's +nightly is neither an option nor the subcommand
  // and has to be stepped over.
  EXPECT_EQ(bash_command::refusingMatch("npm publish:*", "npm --prefix web publish"), RefusingMatch::matched);
  EXPECT_EQ(bash_command::refusingMatch("npm publish:*", "npm -w pkg --silent publish"), RefusingMatch::matched);
  EXPECT_EQ(bash_command::refusingMatch("docker run:*", "docker --context prod -D run x"), RefusingMatch::matched);
  EXPECT_EQ(bash_command::refusingMatch("kubectl delete:*", "kubectl -n prod --context c delete pod x"),
            RefusingMatch::matched);
  EXPECT_EQ(bash_command::refusingMatch("cargo publish:*", "cargo +nightly -Z x publish"), RefusingMatch::matched);
  // Programs outside the table: the later words must follow directly.
  EXPECT_EQ(bash_command::refusingMatch("make install:*", "make -j4 install"), RefusingMatch::none);
  // The expanding word stands right after make, where install would have to be, so it could turn
  // into the named word. In the check before, the literal -j4 stands there and rules the match
  // out.
  EXPECT_EQ(bash_command::refusingMatch("make install:*", "make $T"), RefusingMatch::unreadable);
}

// Every command the gate lets past deny Bash(rm:*) runs in bash inside bubblewrap with rm a recording
// stand-in (in PATH and over /usr/bin/rm): none of them runs rm.
TEST_F(RefusingRules, CommandsLetPastTheRuleRunNoRmInBash) {
  if (!test::bwrapWorks()) GTEST_SKIP() << "bubblewrap cannot run here";
  const fs::path scratch = root;
  test::writeShims(scratch / "bin", {"rm"});
  // Files that commands in the table name. work/f also feeds the final check: find starts rm once
  // for each file called f, so without it one of the two expected calls would not happen.
  tmp.write("work/f", "a\n");
  tmp.write("work/x.sh", "echo script\n");
  tmp.write("work/x.py", "print(1)\n");
  const fs::path log = scratch / "calls.log";
  test::BwrapOptions options;
  options.scratch = scratch;
  options.cwd = scratch / "work";
  // The shim directory comes first in PATH to catch a plain rm, and the bind over /usr/bin/rm
  // catches one called by its full path. Both are needed: a row that reached the real rm would
  // leave nothing in the log, and the test would pass without having seen it. The log lies in the
  // scratch directory, where the test can read it after the run.
  options.env = {"PATH=" + (scratch / "bin").string() + ":/usr/bin:/bin", "QUV_SHIM_LOG=" + log.string(),
                 "HOME=" + (scratch / "home").string()};
  options.binds = {{(scratch / "bin/rm").string(), "/usr/bin/rm"}};
  const PermissionGate bypass = gate(PermissionMode::bypassPermissions, {"Bash(rm:*)"});
  std::size_t ran = 0;
  for (const Case& c : kRmCases) {
    const JSONValue input = JSONObject{{"command", c.command}};
    // Only an outright allow is executed; a row that is denied or asked about is skipped, whatever
    // verdict the table gives it. So it is the gate's own answer, not the table, that is held
    // against bash.
    if (bypass.evaluate("Bash", input, false, false).kind != Kind::allow) continue;
    SCOPED_TRACE(c.command);
    // Clearing the log for each row ties a recorded call to the command in the trace. fs::remove
    // does not fail when the file does not exist.
    fs::remove(log);
    // The exit status is ignored, since a row may fail here for other reasons, such as a program
    // that is not installed; only recorded calls of rm count.
    test::bwrapBash(c.command, options);
    for (const auto& call : test::shimCalls(log)) ADD_FAILURE() << "ran " << call.front();
    ++ran;
  }
  // Guards against an empty success: with a gate that refused everything, the loop would run
  // nothing and find no rm.
  EXPECT_GT(ran, 20u);
  // The stand-in is reached by the spellings the gate refuses, so its silence above means something.
  fs::remove(log);
  // Runs without asking the gate. setsid calls rm by its full path and so needs the bind, while
  // find looks it up in PATH and calls it once, for work/f: two calls in all.
  test::bwrapBash("setsid /bin/rm x; find . -name f -exec rm {} \\;", options);
  EXPECT_EQ(test::shimCalls(log).size(), 2u);
}

// deny Bash(git push:*) refuses every global-option spelling of a push; the same spelling, run in
// bubblewrap as a control, does push to a local bare remote.
TEST_F(RefusingRules, PushesToABareRemoteAreRefusedForEveryGlobalOptionSpelling) {
  if (!test::bwrapWorks()) GTEST_SKIP() << "bubblewrap cannot run here";
  const fs::path scratch = root;
  const fs::path work = scratch / "work";
  // The bare repository sits beside work inside the scratch directory, so pushes stay local. The
  // commit is needed because a branch without one cannot be pushed, and -b main fixes the branch
  // name that the spellings use. Name and mail are set in the repository because HOME is a new,
  // empty directory with no git configuration.
  const std::string setup = "git init -q --bare ../remote.git && git init -q -b main . && git config user.name t && "
                            "git config user.email t@example.com && git commit -q --allow-empty -m one && "
                            "git remote add origin ../remote.git";
  test::BwrapOptions options;
  options.scratch = scratch;
  options.cwd = work;
  options.env = {"PATH=/usr/bin:/bin", "HOME=" + (scratch / "home").string()};
  // The control runs below all use this repository, so the test stops here if the setup fails.
  ASSERT_EQ(test::bwrapBash(setup, options).status, 0);
  // Besides global options, the list reaches a push through aliases, wrappers, xargs,
  // for-each-repo and send-pack. With alias.x=x2 and alias.x2=push, "git x" takes two steps to
  // become a push, and the rule must follow both. The apostrophes in a comment, a message and a
  // here-document must not be read as an open quote that swallows the push after them. A new
  // spelling has to end with the command that pushes, since the control run appends text to it.
  const std::vector<std::string> spellings = {
      "git push origin main",
      "git -C . push origin main",
      "git -C sub/.. push origin main",
      "git --git-dir=.git push origin main",
      "git --git-dir .git push origin main",
      "git --work-tree=. push origin main",
      "git --work-tree . --git-dir .git push origin main",
      "git -c push.default=current push origin main",
      "git -c user.name=x -C . --no-pager push origin main",
      "git --no-pager push origin main",
      "git -p push origin main",
      "git -P push origin main",
      "git --paginate push origin main",
      "git --no-optional-locks push origin main",
      "git --literal-pathspecs push origin main",
      "git --no-replace-objects push origin main",
      "git --glob-pathspecs --icase-pathspecs push origin main",
      "git --config-env=user.name=HOME push origin main",
      "git -c alias.p=push p origin main",
      "command git -C . push origin main",
      "/usr/bin/git --no-pager push origin main",
      "\\git -C . push origin main",
      "'git' --git-dir=.git push origin main",
      "GIT_DIR=.git git push origin main",
      "nice -n 1 git -C . push origin main",
      "sudo git --no-pager push origin main",
      "bash -c 'git -C . push origin main'",
      "git send-pack ../remote.git main",
      "git config alias.q push && git q origin main",
      "git -c alias.p='!git push' p origin main",
      "git -c alias.x='-c a.b=c push' x origin main",
      "git -c alias.x=x2 -c alias.x2=push x origin main",
      "git config alias.x x2 && git config alias.x2 'push -q' && git x origin main",
      "git -c r.x=\"$PWD\" for-each-repo --config=r.x -- push origin main",
      "git -c r.x=\"$PWD\" for-each-repo --config r.x push origin main",
      "echo origin main | xargs git push",
      "git pu\\\nsh origin main",
      "git \\\npush origin main",
      "# don't\ngit push origin main",
      "git commit -q --allow-empty -m \"it's done\" && git push origin main",
      "cat <<'EOF' >/dev/null\ndon't\nEOF\ngit push origin main",
  };
  // Without the rule these two modes differ in how they treat a command that no rule matches; with
  // it, both have to answer deny.
  const PermissionGate bypass = gate(PermissionMode::bypassPermissions, {"Bash(git push:*)"});
  const PermissionGate defaults = gate(PermissionMode::defaultMode, {"Bash(git push:*)"});
  for (const auto& spelling : spellings) {
    SCOPED_TRACE(spelling);
    const JSONValue input = JSONObject{{"command", spelling}};
    EXPECT_EQ(bypass.evaluate("Bash", input, false, false).kind, Kind::deny);
    EXPECT_EQ(defaults.evaluate("Bash", input, false, false).kind, Kind::deny);
    if (spelling.rfind("sudo", 0) == 0) continue;  // no sudo inside the sandbox
    // The control: the spelling pushes when nothing refuses it.
    ASSERT_EQ(test::bwrapBash("git --git-dir=../remote.git update-ref -d refs/heads/main; true", options).status, 0);
    // The redirections and the && attach to the last command of the spelling, so rev-parse runs
    // only if that one succeeded. rev-parse in turn fails when the remote has no main, so status 0
    // shows that the push arrived.
    const auto pushed = test::bwrapBash(spelling + " >/dev/null 2>&1 && git --git-dir=../remote.git rev-parse main", options);
    EXPECT_EQ(pushed.status, 0) << pushed.output;
  }
}

}  // namespace
}  // namespace quv
