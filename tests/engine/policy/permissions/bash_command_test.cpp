/*
 * Checks how a bash command line is taken apart and judged from its text alone; nothing here is
 * executed. The first tests fix the text steps: cutting at separators, pulling out substitution
 * bodies and reading words. The later ones fix the verdicts: rule matching, read-only, hidden work
 * and file exploration. Doubt goes to the strict side, so text that cannot be read or followed is
 * not read-only, does not satisfy a permitting rule and may count as a hit for a refusing one. The
 * tests share no state and can run in any order.
 */
#include "engine/policy/permissions/bash_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quv {
namespace {

using Parts = std::vector<std::string>;

TEST(BashCommand, SplitsIntoSimpleCommands) {
  struct Case {
    std::string command;
    Parts plain;  // without the extra separators
    Parts extra;  // with "&" and line breaks separating too
  };
  // A separator character counts only where bash would treat it as one. In ">|", "2>&1", "&>" and
  // ">&" the bar or ampersand belongs to the redirection, so the text stays whole even with the
  // extra separators on. A backslash escapes a double quote inside double quotes but is plain text
  // inside single quotes, which is why "echo 'a\' ; b" gives two commands. Empty pieces are
  // dropped, so "  ;; ; " gives an empty list.
  const Case cases[] = {
      {"a && b || c; d | e", {"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "e"}},
      {"echo 'a;b' \"c|d\"", {"echo 'a;b' \"c|d\""}, {"echo 'a;b' \"c|d\""}},
      {"echo a\\;b", {"echo a\\;b"}, {"echo a\\;b"}},
      {"cat x >| y", {"cat x >| y"}, {"cat x >| y"}},
      {"sleep 1 & ls", {"sleep 1 & ls"}, {"sleep 1", "ls"}},
      {"make 2>&1", {"make 2>&1"}, {"make 2>&1"}},
      {"cmd &>log", {"cmd &>log"}, {"cmd &>log"}},
      {"a >& b", {"a >& b"}, {"a >& b"}},
      {"a\nb", {"a\nb"}, {"a", "b"}},
      {"a\r\nb", {"a\r\nb"}, {"a", "b"}},
      {"  ;; ; ", {}, {}},
      {"echo \"a\\\"; b\"", {"echo \"a\\\"; b\""}, {"echo \"a\\\"; b\""}},
      {"echo 'a\\' ; b", {"echo 'a\\'", "b"}, {"echo 'a\\'", "b"}},
      {"trail\\", {"trail\\"}, {"trail\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(bash_command::split(c.command, false), c.plain);
    EXPECT_EQ(bash_command::split(c.command, true), c.extra);
  }
}

// bash reads bytes: a quote followed by a combining mark still closes the quote.
TEST(BashCommand, QuotesAreBytesNotGraphemes) {
  // The two bytes after the quote are a combining accent in UTF-8. A reader that joined them to
  // the quote would think the string still open and take "; touch PWNED" for quoted text, hiding
  // the second command.
  const std::string command = "ls 'a'\xcc\x81 ; touch PWNED";
  EXPECT_EQ(bash_command::split(command, false), (Parts{"ls 'a'\xcc\x81", "touch PWNED"}));
  EXPECT_FALSE(bash_command::isReadOnly(command));
  EXPECT_TRUE(bash_command::matches("touch:*", command, false));
  EXPECT_FALSE(bash_command::matches("ls:*", command, true));
  // The accent's bytes stay in the word, directly after the unquoted "a", because no blank
  // separates them.
  EXPECT_EQ(bash_command::words("ls 'a'\xcc\x81"), (Parts{"ls", "a\xcc\x81"}));
}

TEST(BashCommand, FindsSubstitutionBodies) {
  const auto bodies = [](std::string_view command) {
    Parts out;
    for (auto body : bash_command::nestedBodies(command)) out.emplace_back(body);
    return out;
  };
  // An outer body comes before the bodies inside it, and siblings follow from left to right: "ls
  // $(pwd)", then "pwd", then "id".
  EXPECT_EQ(bodies("echo $(ls $(pwd)) `id`"), (Parts{"ls $(pwd)", "pwd", "id"}));
  EXPECT_EQ(bodies("echo '$(ls)'"), Parts{});
  // Double quotes do not stop a substitution in bash; only the single quotes of the case above
  // turn it into text.
  EXPECT_EQ(bodies("echo \"$(ls)\""), Parts{"ls"});
  EXPECT_EQ(bodies("diff <(a) >(b)"), (Parts{"a", "b"}));
  // A body without its closing parenthesis runs to the end of the text, so an unfinished command
  // is still looked at.
  EXPECT_EQ(bodies("echo $(unclosed"), Parts{"unclosed"});
  // An escaped backtick does not end the body, and its backslash is kept in the result.
  EXPECT_EQ(bodies("echo `a\\`b` c"), Parts{"a\\`b"});
  EXPECT_EQ(bodies("echo \\$(x)"), Parts{});
}

TEST(BashCommand, CandidatesReachIntoSubstitutions) {
  // The cut at "&&" ignores parentheses, so the top level gives the ragged pieces "b $(c" and "d
  // `e`)". The substitution body is then split on its own into "c" and "d `e`", and the body
  // inside that adds "e". Extra ragged pieces do no harm to a search, while a lost one could hide
  // a command.
  EXPECT_EQ(bash_command::candidates("a; b $(c && d `e`)"), (Parts{"a", "b $(c", "d `e`)", "c", "d `e`", "e"}));
  // The second argument is a limit on how far the search goes: 8 still returns the text, 9 returns
  // nothing.
  EXPECT_EQ(bash_command::candidates("x", 9), Parts{});
  EXPECT_EQ(bash_command::candidates("x", 8), Parts{"x"});
}

TEST(BashCommand, WordsAreStrict) {
  EXPECT_EQ(bash_command::words("ls -la 'a b'"), (Parts{"ls", "-la", "a b"}));
  EXPECT_EQ(bash_command::words("echo ''"), (Parts{"echo", ""}));
  EXPECT_EQ(bash_command::words("a\\ b \"c\\\"d\""), (Parts{"a b", "c\"d"}));
  // Blank text is readable and has no words, so the result is present but empty. That differs from
  // the missing result in the loop below, which means the words cannot be known.
  EXPECT_EQ(bash_command::words("   "), Parts{});
  // Each text either needs bash to expand something (a glob, a variable, a tilde, braces, a
  // substitution) or ends inside a quote or on a lone backslash. The text alone does not tell
  // which words the program would get, so no list is given at all rather than a partial one.
  for (const char* text : {"ls *.txt", "echo $HOME", "cd ~", "echo {a,b}", "echo 'x", "ls a?", "ls [ab]",
                           "echo \"$x\"", "echo \"`id`\"", "echo x\\", "echo \"x\\"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(bash_command::words(text).has_value());
  }
}

TEST(BashCommand, HiddenWork) {
  // Discarding output to /dev/null and joining descriptors leave nothing behind, and "&&" is a
  // visible separator, so neither counts as hidden.
  for (const char* command : {"ls 2>/dev/null", "make 2>&1", "a && b", "ls >/dev/null 2>&1"}) {
    EXPECT_FALSE(bash_command::hidesWork(command)) << command;
  }
  // Writing to a file, running in the background, a substitution, "${" and a line break all count,
  // since the plain split into simple commands does not show them.
  for (const char* command : {"ls > x", "sleep 1 &", "echo $(id)", "echo ${HOME}", "a\nb", "cat <(x)", "`id`",
                              "ls 2>/dev/nullx >y"}) {
    EXPECT_TRUE(bash_command::hidesWork(command)) << command;
  }
}

TEST(BashCommand, Specifiers) {
  struct Case {
    const char* spec;
    const char* command;
    // True asks that each simple command fits the rule, as a permitting rule needs; false asks for
    // one hit anywhere, as a refusing rule needs.
    bool every;
    bool matches;
  };
  // The text before ":*" must end at a word edge: "git status" fits "git status -s" and "git
  // status:x" but not "git statusx", and "git" does not fit "gitk". Blanks around the command are
  // ignored. For "git status && git log", the rule "git status:*" fails with every set because the
  // second command is not covered, while "git:*" covers both. An empty command fits no rule, so it
  // is never permitted by default.
  const Case cases[] = {
      {"git status:*", "  git status  ", true, true},
      {"git status:*", "git status -s", true, true},
      {"git status:*", "git statusx", true, false},
      {"git status:*", "git status:x", true, true},
      {"git:*", "gitk", true, false},
      {"ls *", "ls a; rm b", true, false},
      {"ls *", "rm b; ls a", false, true},
      {"ls *", "echo $(ls a)", false, true},
      {"ls *", "echo $(ls a)", true, false},  // hidden work never matches a permitting rule
      {"git status:*", "git status && git log", true, false},
      {"git:*", "git status && git log", true, true},
      {"git:*", "git status; rm -rf x", true, false},
      {"rm:*", "echo ok & rm -rf x", false, true},
      {"rm:*", "echo ok\nrm -rf x", false, true},
      {"rm *", "echo `rm -rf x`", false, true},
      {"rm:*", "echo '$(rm x)'", false, false},
      {"x:*", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.spec) + " ~ " + c.command + (c.every ? " (every)" : " (any)"));
    EXPECT_EQ(bash_command::matches(c.spec, c.command, c.every), c.matches);
  }
}

TEST(BashCommand, ReadOnlyCommands) {
  for (const char* command : {"ls -la && git status", "git log --oneline | head", "find . -name x", "cat a b",
                              "cd src && ls", "grep -rn 'a b' src", "wc -l < file", "true"}) {
    EXPECT_TRUE(bash_command::isReadOnly(command)) << command;
  }
  // A known program name is not enough. Some options write or start programs (--output,
  // --ext-diff, -delete, -exec), and "git -c" can set a configuration value that names a program.
  // "ls *.c" and "ls ~" fail because their words depend on expansion. "ls 2>&1" is refused here
  // although hidesWork lets that redirection pass, so the two verdicts cannot stand in for each
  // other.
  for (const char* command : {"git push", "git diff --ext-diff", "git log --output=f", "find . -delete",
                              "find . -exec rm {} +", "ls > out", "cat a | tee b", "echo $(rm x)", "", "   ",
                              "git", "git -c core.pager=sh log", "rm x", "ls & rm x", "ls\nrm x", "ls *.c",
                              "FOO=1 ls", "ls ~", "tee x", "ls 2>&1", "cat a >| b", "sleep 1",
                              // bash's grammar cannot read them (bash stops on them): no verdict either.
                              "cat a; ;"}) {
    EXPECT_FALSE(bash_command::isReadOnly(command)) << command;
  }
}

TEST(BashCommand, FileExploration) {
  // This verdict is wider than read-only in places: it accepts "2>/dev/null" and sed scripts that
  // only print. "cd" is accepted beside a command that explores, but not alone, as the next list
  // shows.
  for (const char* command : {"grep -rn x src 2>/dev/null | head", "cd src && ls", "sed -n 1,5p f", "find . -name '*.c'"}) {
    EXPECT_TRUE(bash_command::isFileExploration(command)) << command;
  }
  // In-place editing must be found in each spelling: -i, --in-place, --in-place=.bak, and the "i"
  // bundled into "-ni".
  for (const char* command : {"cd src", "echo hi", "sed -i s/a/b/ f", "sed --in-place s/a/b/ f",
                              "sed --in-place=.bak s/a/b/ f", "sed -ni p f", "cat a > b", "cat <<EOF", "npm test",
                              "cat a | tee", "find . -delete", "", "ls $(x)"}) {
    EXPECT_FALSE(bash_command::isFileExploration(command)) << command;
  }
}

// Shapes that make a later word run something the first word does not show: a function or subshell
// body, a network pseudo-file. None of them is read-only or covered by a permitting rule for its name.
TEST(BashCommand, FunctionsSubshellsAndNetworkFilesAreNeverReadOnly) {
  // Defining "ls" as a function makes the later plain "ls" run the function's body. Bash itself
  // treats /dev/tcp and /dev/udp paths in redirections as connections, and it removes quotes and
  // backslashes before looking at the path, so "/dev/'tcp'/h/9" must be recognised too.
  for (const char* command : {"ls () (rm -rf x); ls", "ls () { rm -rf x; }; ls", "function ls { rm x; }; ls",
                              "function ls () (rm x); ls", "cat() (touch y); cat", "ls ()\t(rm x)", "(rm x)",
                              "ls; (touch y)", "cat < /dev/tcp/127.0.0.1/9", "cat </dev/tcp/h/9",
                              "cat 0</dev/udp/h/9", "head -c1 <> /dev/tcp/h/9", "cat < \"/dev/tcp/h/9\"",
                              "cat < /dev/'tcp'/h/9", "cat < /dev/t\\cp/h/9", "ls 3</dev/tcp/h/9", "cat /dev/tcp/h/9"}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(bash_command::isReadOnly(command));
    EXPECT_FALSE(bash_command::isFileExploration(command));
    EXPECT_TRUE(bash_command::hidesWork(command));
    // front() needs at least one piece, so a command that is empty or made only of separators must
    // not be added to this list.
    const std::string first = bash_command::split(command, false).front().substr(0, 2);
    EXPECT_FALSE(bash_command::matches(first + ":*", command, true));
  }
  // Parentheses inside quotes are text.
  for (const char* command : {"grep -E '(a|b)' f", "echo \"(x)\"", "ls \\(x\\)"}) {
    EXPECT_TRUE(bash_command::isReadOnly(command)) << command;
    EXPECT_FALSE(bash_command::hidesWork(command)) << command;
  }
}

// A refusing rule sees the command word as bash runs it: quotes and paths removed, keywords, function
// headers and openers passed over, and the programs that run their arguments unwrapped.
TEST(BashCommand, RefusingRulesSeeTheCommandBashRuns) {
  // Finding the real command word means skipping a wrapper's options together with their values:
  // in "timeout -s KILL 5 rm x" both "KILL" and "5" have to be passed over, and in "exec -a name
  // rm x" the "name". The $'...' forms need decoding, as hexadecimal 72 and octal 162 both stand
  // for "r". Strings that bash will run as commands, such as those given to eval, "bash -c", "env
  // -S" or alias, are searched as well.
  for (const char* command :
       {"\\rm -rf x", "/bin/rm -rf x", "'rm' -rf x", "\"r\"m x", "r''m x", "$'\\x72m' x", "$'\\162m' x",
        "./rm x", "command rm x", "command -p rm x", "builtin rm x", "exec rm x", "exec -a name rm x",
        "exec -cl rm x", "env rm x", "env -i FOO=1 rm x", "env -u HOME -C / rm x", "env -- rm x",
        "env -S 'rm -rf x'", "env --split-string='rm x'", "nice rm x", "nice -n 5 rm x", "nice -5 rm x",
        "nice --adjustment=5 rm x", "nohup rm x", "time rm x", "time -p rm x", "timeout 5 rm x",
        "timeout -s KILL 5 rm x", "timeout --signal=KILL -k 1 5 rm x", "stdbuf -oL rm x", "stdbuf -o L rm x",
        "xargs rm -f", "xargs -n 1 rm -f", "xargs -I{} rm {}", "xargs -0 -P 4 rm -f", "command env nice -n 1 /bin/rm x",
        "f () (rm -rf x); f", "f () { rm -rf x; }; f", "function f { rm x; }; f", "f() (echo a; rm x)", "(rm x)",
        "{ rm x; }", "(cd a && rm x)", "if true; then rm x; fi", "while :; do rm x; done", "! rm x",
        "case a in a) rm x;; esac", "FOO=1 rm x", "2>/dev/null rm x", "> out rm x", "eval rm x", "eval 'rm x'",
        "bash -c 'rm x'", "sh -ec \"rm x\"", "alias ls='rm -rf x'", "echo ok && \\rm x", "echo $(command rm x)"}) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(bash_command::matches("rm:*", command, false));
    EXPECT_TRUE(bash_command::matches("rm *", command, false));
  }
  // A hashed path makes a later name run the program: the program's name alone is what is seen.
  EXPECT_TRUE(bash_command::matches("rm:*", "hash -p /bin/rm ls; ls x", false));
  // Whole-command rules see the same command without its quotes or its group.
  EXPECT_TRUE(bash_command::matches("rm -rf x", "(rm -rf x)", false));
  EXPECT_TRUE(bash_command::matches("rm -rf x", "\\rm -rf x", false));
  // Unwrapping changes only the command word and keeps its arguments, so a rule of two words still
  // fits: "/usr/bin/git push origin" is seen as "git push origin".
  EXPECT_TRUE(bash_command::matches("git push:*", "command git push", false));
  EXPECT_TRUE(bash_command::matches("git push:*", "/usr/bin/git push origin", false));
  // Here "rm" is an argument, part of a longer name, quoted text or the value of a variable, never
  // the program that runs. Searching the text for "rm" would wrongly refuse all of these.
  for (const char* command : {"echo rm", "ls rm", "grep -r rm .", "rmdir x", "cat /bin/rm", "echo '(rm x)'",
                              "find . -name rm", "xrm x", "env FOO=rm ls"}) {
    EXPECT_FALSE(bash_command::matches("rm:*", command, false)) << command;
  }
  // Permitting rules stay textual: an unwrapped spelling is no reason to allow.
  EXPECT_FALSE(bash_command::matches("rm:*", "command rm x", true));
  // Too many openers to look at: a refusing rule counts as matching.
  EXPECT_TRUE(bash_command::matches("rm:*", std::string(300, '(') + " rm x", false));
}

TEST(BashCommand, SedScriptsThatWriteOrRunAreNotExploration) {
  // The letters "w" and "e" are harmless inside a pattern or replacement. In 's|/w|/e|gI' the
  // delimiter is "|", so the flags are only "gI". The script must therefore be parsed by sed's own
  // rules, not searched for letters.
  for (const char* command : {"sed -n 1,5p f", "sed -n '/err/p' f", "sed 's/a/b/g' f", "sed -e 's/a/b/2' -e 10q f",
                              "sed -n '$p' f", "sed '/x/,/y/d' f", "sed 'y/abc/xyz/' f", "sed -E 's|/w|/e|gI' f",
                              "sed --expression='1d' f", "sed -n '/start/,+3p' f", "sed '1!G;h;$!d' f",
                              "sed '/a/r other' f", "sed -s -n 1p a b", "sed '/a/{p;d}' f"}) {
    EXPECT_TRUE(bash_command::isFileExploration(command)) << command;
  }
  // "w" and "W" write a file and "e" runs a command, whether as a command, as a flag of "s", after
  // an address or inside braces. A script given with -f has contents the command line does not
  // show, and 's/a' is unfinished, so neither can be judged. The -i option counts even after the
  // file name.
  for (const char* command : {"sed 'w out' f", "sed -n '1w out' f", "sed 's/a/b/w out' f", "sed 's/a/b/e' f",
                              "sed 's/a/b/gw out' f", "sed '1e touch x' f", "sed 'W out' f", "sed -e p -e 'w o' f",
                              "sed --expression='w o' f", "sed -f script f", "sed --file=script f",
                              "sed '/x/ w out' f", "sed 's/a/b/;w out' f", "sed '1!e id' f", "sed 's/a' f",
                              "sed '/a/{w out' f", "sed -n 1p -i f", "sed -ns 1p f -i"}) {
    EXPECT_FALSE(bash_command::isFileExploration(command)) << command;
  }
}

// Hostile shapes are judged in bounded time and memory.
TEST(BashCommand, DeepAndLargeCommandsAreBounded) {
  std::string nested = "ls";
  for (int i = 0; i < 50; ++i) nested = "echo $(" + nested + ")";
  // The clock starts once and is read at the end of the test, so all the checks below share one
  // budget.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(bash_command::isReadOnly(nested));
  EXPECT_TRUE(bash_command::matches("ls", nested, false));  // the innermost command is found
  EXPECT_FALSE(bash_command::matches("echo *", nested, true));
  EXPECT_FALSE(bash_command::candidates(nested).empty());

  // One plain command of about 100 KB. Size alone must not change a verdict: it stays read-only,
  // and a single "rm" placed after it is still found.
  std::string big = "ls";
  for (int i = 0; big.size() < 100 * 1024; ++i) big += " a" + std::to_string(i);
  EXPECT_TRUE(bash_command::isReadOnly(big));
  EXPECT_TRUE(bash_command::matches("ls:*", big, true));
  EXPECT_FALSE(bash_command::matches("rm:*", big + "; rm x" + big, true));
  EXPECT_TRUE(bash_command::matches("rm:*", big + "; rm x", false));

  // 100 KB of openers: quadratic if each body were copied and rescanned, bounded here.
  std::string openers;
  while (openers.size() < 100 * 1024) openers += "$(";
  // The loop leaves 51,200 openers and no closer. The same text must satisfy the refusing rule and
  // fail the permitting one, so giving up early can never turn into permission.
  openers += "rm -rf x";
  EXPECT_FALSE(bash_command::isReadOnly(openers));
  EXPECT_TRUE(bash_command::matches("rm:*", openers, false));
  EXPECT_FALSE(bash_command::matches("rm:*", openers, true));
  std::string parens;
  while (parens.size() < 100 * 1024) parens += "$(a ";
  // Each "$(a " is four bytes, so a quarter of the length is exactly one closing parenthesis per
  // opener: 25,600 of each. This covers balanced nesting, where the text above was never closed.
  parens += std::string(parens.size() / 4, ')');
  EXPECT_TRUE(bash_command::matches("zzz", parens, false));  // too much to look at counts as a match
  std::string ands;
  while (ands.size() < 100 * 1024) ands += "ls && 2>&1 ";
  // The same text gets three different answers: not read-only because of "2>&1", yet nothing
  // hidden, and still exploration.
  EXPECT_FALSE(bash_command::isReadOnly(ands));
  EXPECT_FALSE(bash_command::hidesWork(ands));
  EXPECT_TRUE(bash_command::isFileExploration(ands));  // "2>&1" is dropped there; "ls" explores
  // The steady clock is not moved by changes to the system time. The limit is wide so that a slow
  // machine passes while work that grows with the square of the input should not.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace quv
