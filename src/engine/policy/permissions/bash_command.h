// Analysis of shell commands for the permission rules. Refusing rules and the writes a command makes read it
// with bash's grammar (bash_syntax.h): every simple command and every program it runs, or that it cannot be
// read. Permitting rules, the read-only judgement and the rules offered to keep use the strict textual tests
// here (splitting into simple commands, substitution bodies, strict word splitting, rule specifiers), and also
// need the grammar to read the whole command. It works on bytes, as bash reads them, and when in doubt does not
// recognise a command.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv::bash_command {

// Simple commands separated by ";", "|", "||" and "&&" outside quotes, trimmed, empty ones dropped. With
// `extraSeparators` a lone "&" and line breaks separate too.
std::vector<std::string> split(std::string_view command, bool extraSeparators);

// The bodies of backtick, "$(", "<(" and ">(" substitutions (outside single quotes), in the order of their
// openers, nested ones included. Views into `command`.
std::vector<std::string_view> nestedBodies(std::string_view command);

// Calls `visit(position, inDouble)` for each byte of `text` that stands outside single quotes and is neither
// a double quote nor escaped by a backslash; stops at the first visit that returns true, and says whether
// one did.
template <class Visit>
bool anyUnquoted(std::string_view text, Visit&& visit) {
  bool inSingle = false, inDouble = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inSingle) {
      inSingle = c != '\'';
    } else if (c == '\\') {
      ++i;
    } else if (c == '\'' && !inDouble) {
      inSingle = true;
    } else if (c == '"') {
      inDouble = !inDouble;
    } else if (visit(i, inDouble)) {
      return true;
    }
  }
  return false;
}

// Nesting below this depth is not looked at by `candidates`.
inline constexpr int kMaxCandidateDepth = 8;

// Every simple command, those inside substitutions included, each distinct one once. Starting at `depth`
// (callers start at 0); nothing above kMaxCandidateDepth.
std::vector<std::string> candidates(std::string_view command, int depth = 0);

// The words of one simple command, or nothing for anything this splitter does not understand (unclosed
// quotes, "$", backticks, braces, globs, "~", a final backslash). Blank text gives an empty list.
std::optional<std::vector<std::string>> words(std::string_view text);

// True when the command hides work from a textual reading: substitutions, line breaks, redirections
// into files, a network pseudo-file, parentheses (subshells, function bodies) or a background "&".
bool hidesWork(std::string_view command);

// Marks a word of a run form that bash makes by expansion; a form that is this text alone stands for a
// command that cannot be read (its command word expands or lies beyond what the reader looks at, or a
// shell or an interpreter runs code from a file, inline or on its standard input).
inline constexpr std::string_view kUnreadable = "\x01";
// A form that stands for a command that cannot be read, saying why (one of bash_reasons.h).
std::string unreadable(std::string_view why);

// Begins a form that names a program which a program the reader does not know may run: a word of that
// program's command (as in "man rm" or "mywrapper /bin/rm x"). A refusing rule for the named program asks.
inline constexpr std::string_view kMentioned = "\x02";

// The other spellings of the simple commands of a command line that a refusing rule also looks at: each
// command word bash will run (quotes and backslashes removed, a path cut to its last component) with the rest
// of its words, reached through assignments, redirections, the programs that run their arguments, their
// options or their standard input as a command (exec wrappers, shells, eval, trap, alias values, find -exec,
// xargs, git's command options), and the subcommand after the global options of git, npm, docker, kubectl and
// cargo; where the program cannot be read, a form saying why. Nothing when looking would read more than
// `budget` bytes (what it reads is taken off).
inline constexpr std::size_t kRunFormsBudget = 4 * 1024 * 1024;
std::optional<std::vector<std::string>> runForms(std::string_view command);
std::optional<std::vector<std::string>> runForms(std::string_view command, std::size_t& budget);
// The run forms of every simple command of a script already read, appended to `out`; false when looking
// would read more than `budget` bytes.
struct Script;
bool scriptForms(const Script& script, std::vector<std::string>& out, std::size_t& budget);

// Whether bash's grammar reads the whole command (no part it cannot parse, nothing above its limits): a
// permitting rule or a read-only verdict needs that on top of its own tests.
bool readsCleanly(std::string_view command);

// One rule specifier against one simple command: "prefix:*" or a command glob.
bool specMatches(std::string_view spec, std::string_view command);

// Whether a refusing rule's specifier matches a command, cannot be matched against it (a word bash makes
// by expansion stands where the rule names the program or its later words, the program runs code that
// cannot be read, or the command lies beyond the reader's limits), names the rule's program only as a
// word of a program the reader does not know, or does not match.
enum class RefusingMatch { none, matched, unreadable, mentioned };
RefusingMatch refusingMatch(std::string_view spec, std::string_view command);

// Every text of a command that refusing rules look at (its simple commands, those in substitutions, and
// their run forms), read once for matching several rules.
class RefusingForms {
 public:
  explicit RefusingForms(std::string_view command);
  RefusingMatch match(std::string_view spec) const;
  // Why the specifier cannot be matched (for an unreadable match): one of bash_reasons.h.
  std::string_view reason(std::string_view spec) const;
  // The simple commands and their run forms.
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  struct Verdict {
    RefusingMatch match = RefusingMatch::none;
    std::string_view why;
  };
  Verdict judge(std::string_view spec) const;

  std::vector<std::string> texts_;
  bool tooLarge_ = false;
};

// The pieces of a text between spaces and tabs, empty ones dropped.
std::vector<std::string_view> blankSeparated(std::string_view s);

// Whether a sed call with these words may run a command (an "e" command or flag).
bool sedRunsCommands(const std::vector<std::string>& words);

// A specifier against a whole command. `every` (permitting rules): every simple command must match and
// nothing may be hidden. Otherwise (refusing rules): any candidate matching suffices, and a command that
// cannot be matched counts as matching (a program only mentioned does not).
bool matches(std::string_view spec, std::string_view command, bool every);

// True when every simple command only reads (ls, cat, git status and the like). Never for a command that
// defines a function, opens a subshell or names a network pseudo-file. Folders and the git repository are
// checked by the gate.
bool isReadOnly(std::string_view command);

// True when the command only reads or searches files and at least one part actually explores.
bool isFileExploration(std::string_view command);

}  // namespace quv::bash_command
