// The command words bash will run, read out of the simple commands that bash's grammar finds, for the refusing
// rules. Bash removes
// quotes and backslashes before it looks up a command, finds "/bin/rm" and "rm" alike, runs the commands
// of a subshell or function body, and a row of programs (one table below) run their arguments or their
// standard input as a command; alias, trap and hash give a later word another program. Each of those
// spellings becomes one more text for a rule to match. A command word that bash makes by expansion or
// that lies beyond the reader's limits (nesting), and code a shell or an interpreter
// reads from a file, a start-up variable, inline or on its standard input, cannot be read: it is written
// down as kUnreadable for the matcher. The words of a program the reader does not know are written down
// as kMentioned, for the programs they may name.
#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/policy/permissions/bash_command.h"
#include "engine/policy/permissions/bash_programs.h"
#include "engine/policy/permissions/bash_reasons.h"
#include "engine/policy/permissions/bash_syntax.h"
#include "engine/policy/permissions/bash_tokens.h"
#include "engine/policy/permissions/bash_writes.h"

namespace quv::bash_command {
namespace {

using programs::GlobalOptions;
using programs::Runner;

// Recursion through env -S, eval, sh -c and alias values stops here: a command line nested deeper is
// unreadable.
constexpr int kMaxNesting = 4;
// Readings of a program's global options kept when an unknown option may or may not take a value.
constexpr std::size_t kMaxReadings = 8;

// Git configuration keys whose value is a command line that git gives to a shell, or a program it runs.
constexpr std::array<std::string_view, 27> kGitProgramKeys{
    "core.pager",          "core.editor",         "core.sshcommand",       "core.fsmonitor",
    "core.hookspath",      "core.askpass",        "core.gitproxy",         "core.alternaterefscommand",
    "diff.external",       "sequence.editor",     "gpg.program",           "gpg.ssh.program",
    "gpg.x509.program",    "gpg.openpgp.program", "gpg.ssh.defaultkeycommand", "credential.helper",
    "interactive.difffilter", "uploadpack.packobjectshook", "imap.tunnel", "sendemail.smtpserver",
    "sendemail.sendmailcmd", "sendemail.tocmd",   "sendemail.cccmd",       "sendemail.headercmd",
    "instaweb.httpd",      "pager.log",           "pager.diff"};
// The suffixes of per-name keys that name a program ("diff.<driver>.textconv", "filter.<name>.clean",
// "mergetool.<tool>.cmd", "submodule.<name>.update" with a "!command").
constexpr std::array<std::string_view, 11> kGitProgramSuffixes{".textconv", ".command", ".clean",  ".smudge",
                                                               ".process",  ".driver",  ".helper", ".uploadpack",
                                                               ".receivepack", ".cmd",  ".update"};
// The sections whose per-name ".path" is the program a tool runs ("difftool.<tool>.path").
constexpr std::array<std::string_view, 4> kGitToolSections{"difftool.", "mergetool.", "browser.", "man."};

// Whether `word` is one of the blank-separated spellings of `list` (which begins and ends with a blank). A long
// option may be cut short ("--comm" for "--command"), as the programs' option parsers let it be; a cut that
// fits two spellings counts for both.
bool hasSpelling(std::string_view list, std::string_view word) {
  if (word.empty()) return false;
  const bool longPrefix = word.size() > 2 && word.substr(0, 2) == "--";
  for (std::size_t from = 0; (from = list.find(word, from)) != std::string_view::npos; ++from) {
    if (from == 0 || list[from - 1] != ' ' || from + word.size() >= list.size()) continue;
    if (list[from + word.size()] == ' ' || (longPrefix && list[from + word.size()] != '=')) return true;
  }
  return false;
}

template <std::size_t N>
bool inList(const std::string_view (&list)[N], std::string_view name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

std::string_view lastComponent(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

bool isAssignment(std::string_view raw) {
  const std::size_t eq = raw.find('=');
  if (eq == 0 || eq == std::string_view::npos) return false;
  std::string_view name = raw.substr(0, raw[eq - 1] == '+' ? eq - 1 : eq);
  if (const std::size_t bracket = name.find('['); bracket != std::string_view::npos && name.back() == ']') {
    name = name.substr(0, bracket);  // an array element
  }
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool isOption(const Token& t) { return !t.op && t.value.size() > 1 && t.value[0] == '-'; }

std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isGitProgramKey(std::string_view key) {
  const std::string lower = lowerASCII(key);
  if (std::find(kGitProgramKeys.begin(), kGitProgramKeys.end(), lower) != kGitProgramKeys.end()) return true;
  if (startsWith(lower, "pager.")) return true;
  const auto endsWith = [&](std::string_view suffix) {
    return lower.size() > suffix.size() && lower.substr(lower.size() - suffix.size()) == suffix &&
           std::count(lower.begin(), lower.end(), '.') >= 2;
  };
  if (endsWith(".path") && std::any_of(kGitToolSections.begin(), kGitToolSections.end(),
                                       [&](std::string_view section) { return startsWith(lower, section); })) {
    return true;
  }
  return std::any_of(kGitProgramSuffixes.begin(), kGitProgramSuffixes.end(), endsWith);
}

// A program key's value as the command line git runs: credential helpers and a submodule's update take a
// shell command after "!" (other values name programs of git's own, which the value also names).
std::string gitProgramLine(std::string_view value) {
  return std::string(!value.empty() && value.front() == '!' ? value.substr(1) : value);
}

class Forms {
 public:
  Forms(std::vector<std::string>& out, std::size_t& budget) : out_(out), budget_(budget) {}

  // Every simple command of `text` (a whole command line: a nested "sh -c" string, an eval, a split env
  // string, a here-document a shell reads), each as written and with the commands it runs. A line the grammar
  // cannot read in full cannot be matched.
  void line(std::string_view text, int nesting) {
    if (nesting > kMaxNesting) {
      out_.push_back(unreadable(why::tooDeep));
      return;
    }
    if (!spend(text.size() + 1)) return;
    const Script script = readScript(text);
    if (script.unreadable) out_.push_back(unreadable(script.why()));
    evaluation(script);
    for (const SimpleCommand& command : script.commands) {
      if (nesting > 0) out_.push_back(command.text);
      from(command, 0, nesting);
    }
  }

  // Every command word reachable from token `start` of `command`, as bash would run it.
  void from(const SimpleCommand& command, std::size_t start, int nesting) {
    if (tooMany_) return;
    // Values assigned with no command after them stay set for the commands that follow.
    struct KeepAssigned {
      Forms& forms;
      ~KeepAssigned() { forms.keepAssigned(true); }
    } keep{*this};
    if (nesting > kMaxNesting) {
      out_.push_back(unreadable(why::tooDeep));
      return;
    }
    // The bytes looked at and copied come out of the caller's budget.
    if (!spend(command.text.size() + 1)) return;
    const std::vector<Token>& tokens = command.tokens;
    // Only redirections and assignments: what it writes is noted all the same.
    struct NoteWrites {
      Forms& forms;
      const std::vector<Token>& tokens;
      bool reached = false;
      bool wanted = false;
      ~NoteWrites() {
        if (wanted && !reached) forms.noteWrites(tokens, tokens.size());
      }
    } writesLeft{*this, tokens, false, start == 0};
    std::size_t i = start;
    while (i < tokens.size()) {
      const Token& t = tokens[i];
      const std::string_view raw = std::string_view(command.text).substr(t.begin, t.end - t.begin);
      if (t.redirection()) {
        i += 2;
      } else if (t.op) {
        ++i;
      } else if (isAssignment(raw)) {  // quotes may stand in the value, not in the name
        if (setsCodeVariable(t.value)) out_.push_back(unreadable(why::codeVariable));
        variable(t, nesting);
        assigned(t);
        ++i;
      } else if (!t.literal) {
        out_.push_back(unreadable(why::expandedProgram));  // bash makes the command word by expansion
        return;
      } else {
        writesLeft.reached = true;
        const std::size_t next = this->command(command, i, nesting);
        if (next <= i) return;
        i = next;
      }
    }
  }

  bool tooMany() const { return tooMany_; }

  // A value holding a substitution as data, and a place where bash evaluates values, anywhere in the command
  // and the command lines it runs: the substitution may run.
  void evaluation(const Script& script) {
    const bool before = quotedCode_ && evaluates_;
    quotedCode_ = quotedCode_ || script.quotedCode;
    evaluates_ = evaluates_ || script.evaluates;
    if (!before && quotedCode_ && evaluates_) out_.push_back(unreadable(why::evaluatedValue));
  }

  // Begins reading a top-level simple command: what xargs put in the place of its input is forgotten.
  void start() { inputWord_.reset(); }

 private:
  bool spend(std::size_t cost) {
    if (cost > budget_) {
      tooMany_ = true;
      return false;
    }
    budget_ -= cost;
    return true;
  }

  // A word as written into a joined form: an expanding word is marked, so that a rule cannot take its
  // text for what bash will run.
  static std::string formWord(const Token& t) { return t.literal ? t.value : std::string(kUnreadable) + t.value; }

  std::string joinedFrom(std::string_view name, const std::vector<Token>& tokens, std::size_t from) const {
    std::string joined(name);
    for (std::size_t j = from; j < tokens.size(); ++j) joined += " " + formWord(tokens[j]);
    return joined;
  }

  std::string restFrom(const std::vector<Token>& tokens, std::size_t from) const {
    std::string rest;
    for (std::size_t m = from; m < tokens.size(); ++m) rest += (rest.empty() ? "" : " ") + tokens[m].value;
    return rest;
  }

  bool literalFrom(const std::vector<Token>& tokens, std::size_t from) const {
    return std::all_of(tokens.begin() + static_cast<std::ptrdiff_t>(std::min(from, tokens.size())), tokens.end(),
                       [](const Token& t) { return t.literal; });
  }

  // A command line in one word: read when literal, unreadable otherwise.
  void nestedWord(const Token& t, int nesting) {
    if (inputWord_ && t.value.find(*inputWord_) != std::string::npos) {
      out_.push_back(unreadable(inputWhy_));  // the line is made from the input
    } else if (!t.literal) {
      out_.push_back(unreadable(why::expandedLine));
    } else {
      nested(t.value, nesting);
    }
  }

  // The words the option at `j` takes up: two when it is in `withValue` and its value is not attached.
  static std::size_t optionWidth(const std::vector<Token>& tokens, std::size_t j, std::string_view withValue) {
    const std::string& o = tokens[j].value;
    if (startsWith(o, "--")) return o.find('=') == std::string::npos && hasSpelling(withValue, o) ? 2 : 1;
    const auto value = clusterValue(o, withValue);
    return value && !value->attached ? 2 : 1;
  }

  // The first letter of a cluster of short options ("-xvf") that takes a value (one of the spellings of
  // `withValue`), and whether the value is the rest of the word or the next word.
  struct ClusterValue {
    std::size_t letter = 0;
    bool attached = false;
  };
  static std::optional<ClusterValue> clusterValue(std::string_view o, std::string_view withValue) {
    if (o.size() < 2 || o[0] != '-' || o[1] == '-') return std::nullopt;
    for (std::size_t k = 1; k < o.size(); ++k) {
      if (hasSpelling(withValue, std::string{'-', o[k]})) return ClusterValue{k, k + 1 < o.size()};
    }
    return std::nullopt;
  }

  // Past the redirections (with their files) at `j`: bash takes them out of the words wherever they stand.
  static std::size_t skipRedirections(const std::vector<Token>& tokens, std::size_t j) {
    while (j < tokens.size() && tokens[j].redirection()) j += 2;
    return j;
  }

  // Past the options and redirections at `j`, up to and including a "--".
  static std::size_t skipOptions(const std::vector<Token>& tokens, std::size_t j, std::string_view withValue) {
    while ((j = skipRedirections(tokens, j)) < tokens.size() && isOption(tokens[j])) {
      if (tokens[j].value == "--") return j + 1;
      j += optionWidth(tokens, j, withValue);
    }
    return skipRedirections(tokens, j);
  }

  // The first option of `names` among the words from `j` (options may follow operands, as getopt lets
  // them): its value, in the next word or attached after "=".
  struct OptionValue {
    const Token* token = nullptr;
    std::string attached;
  };
  static std::optional<OptionValue> optionValue(const std::vector<Token>& tokens, std::size_t j,
                                                std::string_view names, std::string_view withValue) {
    for (; (j = skipRedirections(tokens, j)) < tokens.size() && !tokens[j].op; ) {
      const std::string& o = tokens[j].value;
      if (o == "--") return std::nullopt;
      if (!isOption(tokens[j])) {
        ++j;
        continue;
      }
      const std::size_t eq = o.find('=');
      if (startsWith(o, "--") && eq != std::string::npos && hasSpelling(names, o.substr(0, eq))) {
        return OptionValue{&tokens[j], o.substr(eq + 1)};
      }
      if (hasSpelling(names, o)) {
        if (j + 1 >= tokens.size()) return std::nullopt;
        return OptionValue{&tokens[j + 1], tokens[j + 1].value};
      }
      if (!startsWith(o, "--")) {
        // A cluster of short options ("-qc"): the value follows its letter, attached or as the next word.
        for (std::size_t k = 1; k < o.size(); ++k) {
          if (!hasSpelling(names, std::string{'-', o[k]})) continue;
          if (k + 1 < o.size()) return OptionValue{&tokens[j], o.substr(k + 1)};
          if (j + 1 >= tokens.size()) return std::nullopt;
          return OptionValue{&tokens[j + 1], tokens[j + 1].value};
        }
      }
      j += optionWidth(tokens, j, withValue);
    }
    return std::nullopt;
  }

  // The table's programs: gives where the command they run begins, or `at` when they run none here.
  std::size_t runner(const Runner& r, const std::vector<Token>& tokens, std::size_t at, int nesting,
                     bool fromInput = false) {
    const std::string withValue = std::string(r.withValue) + std::string(r.commandOption.substr(r.commandOption.empty() ? 0 : 1));
    if (!r.programOption.empty()) {
      if (const auto program = optionValue(tokens, at + 1, r.programOption, withValue)) {
        if (!program->token->literal) out_.push_back(unreadable(why::expandedProgram));
        else if (!lastComponent(program->attached).empty()) out_.emplace_back(lastComponent(program->attached));
      }
    }
    if (!r.commandOption.empty()) {
      // Read as the runner's command line; the words may still hold a command of their own (an option
      // after the command is the command's), which is read too.
      const auto line = optionValue(tokens, at + 1, r.commandOption, withValue);
      if (line) {
        if (!line->token->literal) out_.push_back(unreadable(why::expandedLine));
        else nested(line->attached, nesting);
      }
      if (r.lineOnly) return at;
    }
    std::size_t start = skipRedirections(tokens, at + 1);
    if (r.leadingOperand && start < tokens.size() && !tokens[start].op && !isOption(tokens[start])) ++start;
    for (std::size_t k = start; k < tokens.size() && isOption(tokens[k]); ++k) {
      if (hasSpelling(r.noCommand, tokens[k].value)) return at;
    }
    std::size_t j = skipOptions(tokens, start, withValue);
    for (int operand = 0; operand < r.operands; ++operand) j = skipRedirections(tokens, j + 1);
    if (r.name == "sg" && j < tokens.size() && tokens[j].value == "-c") ++j;
    if (j >= tokens.size() || tokens[j].op) {
      if (r.name == "parallel") out_.push_back(unreadable(why::standardInput));  // its commands come on standard input
      if (fromInput) out_.push_back(unreadable(why::xargsInput));  // the input's words are the program
      return at;
    }
    if (r.name == "xargs") {
      // The words read from the input are put in place of the replace string, or after the command: a command
      // word holding the replace string, or a runner left without a command, runs a program the input names.
      std::optional<std::string> replace;
      for (std::size_t k = at + 1; k < j; ++k) {
        const std::string& o = tokens[k].value;
        if (startsWith(o, "--")) {
          const std::size_t eq = o.find('=');
          if (hasSpelling(" --replace ", o.substr(0, eq))) replace = eq == std::string::npos ? "{}" : o.substr(eq + 1);
          continue;
        }
        // A cluster ("-0I@", "-ri"): -I takes the rest or the next word, -i the rest or "{}".
        const auto value = clusterValue(o, " -a -E -d -I -L -n -P -s -i -e ");
        if (!value) continue;
        const char letter = o[value->letter];
        const std::string rest = o.substr(value->letter + 1);
        if (letter == 'I') replace = value->attached ? rest : k + 1 < j ? tokens[k + 1].value : "";
        if (letter == 'i') replace = value->attached ? rest : "{}";
      }
      if (replace && replace->empty()) replace = "{}";
      if (!tokens[j].literal || (replace && tokens[j].value.find(*replace) != std::string::npos)) {
        out_.push_back(unreadable(why::xargsInput));
        return at;
      }
      fromInput_ = true;
      if (replace) {
        inputWord_ = *replace;
        inputWhy_ = why::xargsInput;
      }
    }
    if (r.restIsLine) {
      if (!literalFrom(tokens, j)) out_.push_back(unreadable(why::expandedLine));
      else nested(restFrom(tokens, j), nesting);
      return at;
    }
    return j;
  }

  // A shell: the line of "-c" in any option order, a here-string or standard input. A script file, an
  // interactive or login shell (which reads its start-up files) cannot be read.
  void shell(const SimpleCommand& line, std::size_t at, int nesting, bool fromInput = false) {
    const std::vector<Token>& tokens = line.tokens;
    bool commandMode = false, stdinMode = false, startupFiles = false, noExec = false;
    std::size_t j = at + 1;
    for (; (j = skipRedirections(tokens, j)) < tokens.size() && !tokens[j].op; ++j) {
      const std::string& o = tokens[j].value;
      if (o == "--" || o == "-") {
        ++j;
        break;
      }
      if (startsWith(o, "--")) {
        if (o == "--rcfile" || o == "--init-file") ++j;
        if (o == "--rcfile" || o == "--init-file" || o == "--login" || o == "--interactive") startupFiles = true;
        continue;
      }
      if (o.size() < 2 || (o[0] != '-' && o[0] != '+')) break;
      for (std::size_t k = 1; k < o.size(); ++k) {
        if (o[k] == 'c') commandMode = true;
        if (o[k] == 's') stdinMode = true;
        if (o[0] == '-' && (o[k] == 'i' || o[k] == 'l')) startupFiles = true;
        if (o[0] == '-' && o[k] == 'n') noExec = true;
        if (o[k] == 'o' || o[k] == 'O') ++j;
      }
    }
    j = skipRedirections(tokens, j);
    for (const programs::StartupReader& reader : programs::kStartupReaders) {
      if (reader.shell != lastComponent(tokens[at].value)) continue;
      startupFiles = startupFiles || std::none_of(tokens.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                                  tokens.begin() + static_cast<std::ptrdiff_t>(std::min(j, tokens.size())),
                                                  [&](const Token& t) { return hasSpelling(reader.optOut, t.value); });
    }
    if (startupFiles) {
      out_.push_back(unreadable(why::startupFiles));
      return;
    }
    if (commandMode) {
      if (j < tokens.size() && !tokens[j].op) nestedWord(tokens[j], nesting);
      else if (fromInput) out_.push_back(unreadable(why::xargsInput));  // the line comes from the input
      return;
    }
    if (!stdinMode && j < tokens.size() && !tokens[j].op) {
      if (!noExec) out_.push_back(unreadable(why::scriptFile));  // a script file
      return;
    }
    standardInput(line, nesting);
  }

  // A program reading its commands from standard input: a here-string or a here-document is read (a
  // here-document whose body bash expands only when nothing in it expands); anything else (a pipe, a file)
  // cannot be seen.
  void standardInput(const SimpleCommand& line, int nesting) {
    const std::vector<Token>& tokens = line.tokens;
    std::size_t document = 0;
    std::optional<std::string> input;
    bool readable = false;
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
      if (!tokens[k].redirection()) continue;
      const std::string_view op = tokens[k].value;
      const bool toInput = op.find('<') != std::string_view::npos && op.find('>') == std::string_view::npos &&
                           (op.find_first_of("0123456789") == std::string_view::npos || op.find('0') == 0);
      if (op.find("<<<") != std::string_view::npos) {
        if (!toInput) continue;
        readable = tokens[k + 1].literal;
        input = tokens[k + 1].value;
      } else if (op.find("<<") != std::string_view::npos) {
        const HereDocument* doc = document < line.documents.size() ? &line.documents[document] : nullptr;
        ++document;
        if (!toInput) continue;
        readable = doc && !(doc->expands && doc->body.find_first_of("$`\\") != std::string::npos);
        input = doc ? doc->body : std::string();
      } else if (toInput) {
        readable = false;  // a file
        input = std::string();
      }
    }
    if (!input || !readable) {
      out_.push_back(unreadable(why::standardInput));
      return;
    }
    nested(*input, nesting);
  }

  // Interpreters run code given inline, in a file, as a module or on standard input, none of which a rule
  // can be matched against; only a first word that asks for information runs nothing.
  bool interpreter(std::string_view name, const std::vector<Token>& tokens, std::size_t at) {
    const programs::CodeReader* found = nullptr;
    for (const programs::CodeReader& candidate : programs::kInterpreters) {
      if (name == candidate.program ||
          (startsWith(name, candidate.program) && name.size() > candidate.program.size() &&
           std::string_view("0123456789.").find(name[candidate.program.size()]) != std::string_view::npos)) {
        found = &candidate;
      }
    }
    if (!found) return false;
    onlyInformation(*found, tokens, at, why::interpreter);
    return true;
  }

  // A program reading code of its own: unreadable unless its first word asks only for information.
  void onlyInformation(const programs::CodeReader& reader, const std::vector<Token>& tokens, std::size_t at,
                       std::string_view reason) {
    const std::size_t first = skipRedirections(tokens, at + 1);
    if (first < tokens.size() && !tokens[first].op && hasSpelling(reader.infoFlags, tokens[first].value)) return;
    out_.push_back(unreadable(reason));
  }

  // The options of a program whose value is a command line: each value is read as one.
  // The value of one of `options` given at word `k` ("--opt=value", "--opt value", "-x value", "-xvalue",
  // "-vvx value"), with the word that holds it; `k` moves past a value in the next word.
  struct GivenValue {
    const Token* holder = nullptr;
    std::string value;
  };
  static std::optional<GivenValue> valueAt(const std::vector<Token>& tokens, std::size_t& k, std::string_view options) {
    const std::string& o = tokens[k].value;
    const std::size_t eq = o.find('=');
    const bool next = k + 1 < tokens.size() && !tokens[k + 1].op;
    if (startsWith(o, "--") && eq != std::string::npos && hasSpelling(options, o.substr(0, eq))) {
      return GivenValue{&tokens[k], o.substr(eq + 1)};
    }
    if (hasSpelling(options, o) && next) {
      ++k;
      return GivenValue{&tokens[k], tokens[k].value};
    }
    if (const auto cluster = clusterValue(o, options)) {
      if (cluster->attached) return GivenValue{&tokens[k], o.substr(cluster->letter + 1)};
      if (next) {
        ++k;
        return GivenValue{&tokens[k], tokens[k].value};
      }
    }
    return std::nullopt;
  }

  void commandOptions(const programs::CommandOptions& c, const std::vector<Token>& tokens, std::size_t at, int nesting) {
    for (std::size_t k = at + 1; k < tokens.size(); ++k) {
      if (tokens[k].op) continue;
      const auto given = valueAt(tokens, k, c.options);
      if (!given) continue;
      if (!given->holder->literal) {
        out_.push_back(unreadable(why::expandedLine));
      } else if (startsWith(given->value, c.valuePrefix)) {
        nested(given->value.substr(c.valuePrefix.size()), nesting);
      }
    }
  }

  // ssh, scp and sftp run a command line of their "-o" settings (ProxyCommand and the like) here; a
  // configuration file of "-F" may name one too.
  void ssh(const std::vector<Token>& tokens, std::size_t at, int nesting) {
    for (std::size_t k = at + 1; k < tokens.size(); ++k) {
      if (tokens[k].op) continue;
      const std::string& o = tokens[k].value;
      if (o.size() < 2 || o[0] != '-' || o[1] == '-') continue;
      // A cluster of short options ("-vo …"): flags, then one letter that takes the rest or the next word.
      std::size_t letter = 1;
      while (letter < o.size() && std::string_view("46AaCfGgKkMNnqsTtVvXxYy").find(o[letter]) != std::string_view::npos) {
        ++letter;
      }
      if (letter >= o.size()) continue;
      if (o[letter] == 'F') {
        out_.push_back(unreadable(why::configFile));
        return;
      }
      if (o[letter] != 'o') {
        if (letter + 1 == o.size()) ++k;  // the option's value
        continue;
      }
      const Token* holder = &tokens[k];
      std::string setting = o.substr(letter + 1);
      if (setting.empty()) {
        if (++k >= tokens.size()) return;
        holder = &tokens[k];
        setting = holder->value;
      }
      const std::size_t cut = setting.find_first_of("= \t");
      const std::string key = lowerASCII(setting.substr(0, cut));
      if (!inList(programs::kSSHCommandSettings, key)) continue;
      if (!holder->literal) {
        out_.push_back(unreadable(why::expandedLine));
        continue;
      }
      std::size_t begin = cut == std::string::npos ? setting.size() : cut;
      while (begin < setting.size() && std::string_view("= \t").find(setting[begin]) != std::string_view::npos) ++begin;
      nested(setting.substr(begin), nesting);
    }
  }

  // capsh: "--" and "-+" give the remaining words to a shell (bash, or the program of "--shell="); "=="
  // and "=+" to capsh again.
  void capsh(std::string_view text, const std::vector<Token>& tokens, std::size_t at, int nesting) {
    std::string shell = "bash";
    for (std::size_t k = at + 1; k < tokens.size(); ++k) {
      const std::string& o = tokens[k].value;
      if (startsWith(o, "--shell=")) {
        if (!tokens[k].literal) {
          out_.push_back(unreadable(why::expandedProgram));
          return;
        }
        shell = std::string(lastComponent(std::string_view(o).substr(8)));
      }
      if (o != "--" && o != "-+" && o != "==" && o != "=+") continue;
      const std::string program = o == "--" || o == "-+" ? shell : "capsh";
      nested(k + 1 < tokens.size() ? program + " " + std::string(text.substr(tokens[k + 1].begin)) : program, nesting);
      return;
    }
  }

  // A word that sets a variable whose value a shell runs as code (a start-up file, the trace prompt), or
  // names one for a builtin that sets it: the code runs before commands of this shell or of one started
  // later.
  static bool setsCodeVariable(std::string_view word) {
    for (const programs::CodeVariable& variable : programs::kCodeVariables) {
      const std::string_view name = variable.name;
      if (word == name) return true;
      if (!startsWith(word, name)) continue;
      std::string_view value = word.substr(name.size());
      if (startsWith(value, "+=")) {
        value.remove_prefix(2);
      } else if (startsWith(value, "=")) {
        value.remove_prefix(1);
      } else {
        continue;
      }
      if (!variable.expanded || value.find_first_of("$`") != std::string_view::npos) return true;
    }
    return false;
  }

  // The builtins that set variables by name: export, declare, read and the like. A name reference
  // ("declare -n r=BASH_ENV") sets the variable it names through a later assignment to itself.
  void setsVariables(const std::vector<Token>& tokens, std::size_t at, int nesting) {
    const std::string_view name = lastComponent(tokens[at].value);
    for (std::size_t k = at + 1; k < tokens.size() && !tokens[k].op; ++k) {
      const std::string& word = tokens[k].value;
      // mapfile's callback is a command line run every so many lines ("-C cb", "-tC cb", "-Ccb").
      if ((name == "mapfile" || name == "readarray") && word.size() > 1 && word[0] == '-') {
        const std::size_t letter = word.find_first_of("dnOsuCc", 1);
        if (letter == std::string::npos) continue;
        const bool attached = letter + 1 < word.size();
        if (word[letter] == 'C') {
          Token callback = attached ? tokens[k] : k + 1 < tokens.size() ? tokens[k + 1] : tokens[k];
          if (attached) callback.value = word.substr(letter + 1);
          if (attached || k + 1 < tokens.size()) nestedWord(callback, nesting);
        }
        if (!attached) ++k;
        continue;
      }
      if (word.find('=') != std::string::npos) {
        variable(tokens[k], nesting);
      } else if (!isOption(tokens[k])) {
        namedVariable(tokens[k]);  // set by name (printf -v NAME, read NAME, export NAME): its value is not seen
      }
      const std::size_t eq = word.find('=');
      if (setsCodeVariable(word) || (eq != std::string::npos && setsCodeVariable(word.substr(eq + 1)))) {
        out_.push_back(unreadable(why::codeVariable));
        return;
      }
      if (eq != std::string::npos) mention(tokens[k]);
    }
  }

  // Notes the program a word may name for a program that runs it: the first blank-separated piece of the
  // word, cut after its last "/", "=", ":" or "|" (a path, an option's value, a socat address, a pipe of
  // less), so that a refusing rule for that program asks.
  void mention(const Token& t) {
    if (!t.literal) return;
    const std::vector<std::string_view> pieces = blankSeparated(t.value);
    if (pieces.empty()) return;
    const std::string_view piece = pieces.front();
    const std::size_t cut = piece.find_last_of("/=:|");
    const std::string_view named = cut == std::string_view::npos ? piece : piece.substr(cut + 1);
    if (!named.empty()) out_.push_back(std::string(kMentioned) + std::string(named));
  }

  // A program may run a variable's value as a command line (GIT_SSH_COMMAND, EDITOR, LESSOPEN): what an
  // assignment's value names is noted unless the command it is made for only takes data.
  void assigned(const Token& t) {
    const std::size_t before = out_.size();
    mention(t);
    for (std::size_t k = before; k < out_.size(); ++k) assigned_.push_back(std::move(out_[k]));
    out_.resize(before);
  }
  void keepAssigned(bool keep) {
    if (keep) {
      for (std::string& named : assigned_) out_.push_back(std::move(named));
    }
    assigned_.clear();
  }

  // A program the reader does not know may run any of its words as a command.
  void mentions(const std::vector<Token>& tokens, std::size_t at) {
    for (std::size_t k = at + 1; k < tokens.size(); ++k) {
      if (tokens[k].redirection()) {
        ++k;
        continue;
      }
      if (tokens[k].op) break;
      mention(tokens[k]);
    }
  }

  // awk's program: one that runs commands (system(), a pipe to or from a command) cannot be matched, nor
  // one read from a file (a program file, an included source file, a loaded extension).
  void awk(const std::vector<Token>& tokens, std::size_t at) {
    std::vector<const Token*> scripts;
    bool fromFile = false;
    std::size_t j = at + 1;
    for (; j < tokens.size() && isOption(tokens[j]); ++j) {
      const std::string& o = tokens[j].value;
      if (o == "--") {
        ++j;
        break;
      }
      if (!startsWith(o, "--")) {
        // A cluster ("-bbe'…'"): the first letter taking a value takes the rest of the word or the next word.
        const auto value = clusterValue(o, " -e -E -f -F -i -l -v ");
        if (!value) continue;
        const char letter = o[value->letter];
        const Token* holder = value->attached ? &tokens[j] : j + 1 < tokens.size() ? &tokens[j + 1] : nullptr;
        if (!value->attached) ++j;
        if (letter == 'f' || letter == 'E' || letter == 'i' || letter == 'l') fromFile = true;
        if (letter == 'e' && holder) {
          if (!value->attached) {
            scripts.push_back(holder);
          } else {
            attachedScripts_.push_back(*holder);
            attachedScripts_.back().value = o.substr(value->letter + 1);
          }
        }
        continue;
      }
      const std::string spelled = o.substr(0, o.find('='));
      if (hasSpelling(" --file --include --load --exec ", spelled)) {
        fromFile = true;
        if (spelled == o) ++j;
      } else if (hasSpelling(" --source ", spelled)) {
        if (spelled == o && j + 1 < tokens.size()) {
          scripts.push_back(&tokens[++j]);
        } else if (spelled != o) {
          attachedScripts_.push_back(tokens[j]);
          attachedScripts_.back().value = o.substr(o.find('=') + 1);
        }
      } else if (spelled == o && hasSpelling(" --assign --field-separator ", spelled)) {
        ++j;
      }
    }
    for (const Token& attached : attachedScripts_) scripts.push_back(&attached);
    if (scripts.empty() && !fromFile && j < tokens.size() && !tokens[j].op) scripts.push_back(&tokens[j]);
    // gawk calls a function named by a value with "@name(…)", system() among them.
    bool runs = fromFile;
    for (const Token* script : scripts) {
      runs = runs || !script->literal || script->value.find("system") != std::string::npos ||
             script->value.find_first_of("|@") != std::string::npos;
    }
    if (runs) out_.push_back(unreadable(why::interpreter));
    attachedScripts_.clear();
  }

  // sed's "e" command and flag run commands; a script file may hold them.
  void sed(const std::vector<Token>& tokens, std::size_t at) {
    std::vector<std::string> words{"sed"};
    for (std::size_t j = at + 1; j < tokens.size() && !tokens[j].op; ++j) {
      const std::string& w = tokens[j].value;
      const bool scriptFile = startsWith(w, "--file") || (w.size() > 1 && w[0] == '-' && w[1] != '-' &&
                                                          w.find('f') < w.find_first_of("el"));
      if (!tokens[j].literal || scriptFile) {
        out_.push_back(unreadable(why::interpreter));
        return;
      }
      words.push_back(w);
    }
    if (sedRunsCommands(words)) out_.push_back(unreadable(why::interpreter));
  }

  // find's actions that run a command: each command begins after the action.
  void find(const SimpleCommand& line, std::size_t at, int nesting) {
    const std::vector<Token>& tokens = line.tokens;
    for (std::size_t k = at + 1; k + 1 < tokens.size(); ++k) {
      const std::string& v = tokens[k].value;
      if (v != "-exec" && v != "-execdir" && v != "-ok" && v != "-okdir") continue;
      // The file found stands in for "{}": a command word holding it runs the program found.
      if (!tokens[k + 1].literal || tokens[k + 1].value.find("{}") != std::string::npos) {
        out_.push_back(unreadable(why::findInput));
      } else {
        // A word of the command holding "{}" is made from what find finds.
        const std::optional<std::string> outer = std::exchange(inputWord_, std::string("{}"));
        const std::string_view outerWhy = std::exchange(inputWhy_, why::findInput);
        from(line, k + 1, nesting);
        inputWord_ = outer;
        inputWhy_ = outerWhy;
      }
    }
  }

  // A program whose subcommand may stand after global options: the program with each reading of the
  // words from its subcommand on. Git's "-c" may also define an alias or a program of its own.
  void globalOptions(const GlobalOptions& g, const SimpleCommand& line, std::size_t at, int nesting) {
    const std::vector<Token>& tokens = line.tokens;
    std::set<std::size_t> readings{at + 1};
    std::set<std::size_t> ends;
    std::vector<std::pair<std::string, std::string>> aliases;
    while (!readings.empty()) {
      const std::size_t j = *readings.begin();
      readings.erase(readings.begin());
      if (j >= tokens.size() || tokens[j].op) {
        ends.insert(j);
        continue;
      }
      const Token& t = tokens[j];
      const std::string& o = t.value;
      const bool toolchain = g.program == "cargo" && startsWith(o, "+");
      if (!toolchain && (o.size() < 2 || o[0] != '-' || o == "--")) {
        ends.insert(o == "--" ? j + 1 : j);
        continue;
      }
      if (g.program == "git" && (o == "-c" || startsWith(o, "--config-env")) && j + 1 < tokens.size()) {
        // "-c key=value", "--config-env=key=VAR", "--config-env key=VAR".
        Token setting = o == "-c" || o.find('=') != std::string::npos ? (o == "-c" ? tokens[j + 1] : t) : tokens[j + 1];
        if (o != "-c" && o.find('=') == std::string::npos) setting.value = "--config-env=" + setting.value;
        gitConfig(setting, o != "-c", aliases, nesting);
      }
      // Git's own commands run from the folder "--exec-path=…" names, as from GIT_EXEC_PATH.
      if (g.program == "git" && startsWith(o, "--exec-path=")) out_.push_back(unreadable(why::configuredProgram));
      const std::size_t eq = o.find('=');
      const std::string spelled = eq == std::string::npos ? o : o.substr(0, eq);
      if (toolchain || hasSpelling(g.flags, spelled) || eq != std::string::npos) {
        readings.insert(j + 1);
      } else if (hasSpelling(g.withValue, spelled)) {
        readings.insert(j + 2);
      } else if (o.size() > 2 && o[1] != '-' && hasSpelling(g.withValue, o.substr(0, 2))) {
        readings.insert(j + 1);  // a short option with its value attached
      } else {
        readings.insert(j + 1);
        readings.insert(j + 2);
      }
      if (readings.size() + ends.size() > kMaxReadings) {
        out_.push_back(unreadable(why::manyReadings));
        return;
      }
    }
    if (g.program == "git") aliases.insert(aliases.end(), gitAliases_.begin(), gitAliases_.end());
    for (const std::size_t j : ends) {
      if (j >= tokens.size()) continue;
      if (g.program == "git") gitSubcommand(line, j, nesting);
      if (g.program == "npm" && (tokens[j].value == "exec" || tokens[j].value == "x")) {
        // "npm exec" takes npx's options and runs what npx runs.
        for (const Runner& r : programs::kRunners) {
          if (r.name != "npx") continue;
          const std::size_t command = runner(r, tokens, j, nesting);
          if (command != j) from(line, command, nesting);
        }
      }
      if (j != at + 1) out_.push_back(joinedFrom(g.program, tokens, j));  // else the command as written
      for (const auto& [name, value] : aliases) {
        if (lowerASCII(tokens[j].value) != name) continue;
        if (!value.empty() && value.front() == '!') {
          nested(value.substr(1) + " " + restFrom(tokens, j + 1), nesting);
        } else {
          const std::string expanded = std::string(g.program) + " " + value + " " + restFrom(tokens, j + 1);
          out_.push_back(expanded);
          // Git reads the expansion as a command of its own: global options may lead it ("-c k=v push"),
          // and its first word may be another alias, though not this one again (git stops such a loop,
          // and an alias named after one of git's commands stands for that command within itself).
          std::vector<std::pair<std::string, std::string>> others;
          for (const auto& alias : aliases) {
            if (alias.first != name) others.push_back(alias);
          }
          std::swap(gitAliases_, others);
          nested(expanded, nesting);
          std::swap(gitAliases_, others);
        }
      }
    }
  }

  // One "-c key=value" of git: an alias is remembered, a program key's value is a command line.
  void gitConfig(const Token& setting, bool fromEnvironment, std::vector<std::pair<std::string, std::string>>& aliases,
                 int nesting) {
    std::string_view entry = setting.value;
    if (fromEnvironment) entry = entry.substr(std::min(entry.find('=') + 1, entry.size()));
    const std::size_t eq = entry.find('=');
    const std::string key = lowerASCII(entry.substr(0, eq));
    const bool alias = startsWith(key, "alias.");
    if (!alias && !isGitProgramKey(key)) return;
    if (fromEnvironment || !setting.literal || eq == std::string_view::npos || key == "core.hookspath") {
      out_.push_back(unreadable(why::configuredProgram));  // hooks run from a folder no word shows
      return;
    }
    const std::string value(entry.substr(eq + 1));
    if (alias) {
      aliases.emplace_back(lowerASCII(entry.substr(6, eq - 6)), value);
    } else {
      nested(gitProgramLine(value), nesting);
    }
  }

  // The words after git's subcommand at `j`: options whose value is a command line, the command of "bisect
  // run" and the line of "submodule foreach", a remote reached through a command ("ext::…"), settings made
  // with "git config" that a later git runs, and the subcommands that are scripts of their own.
  void gitSubcommand(const SimpleCommand& line, std::size_t j, int nesting) {
    const std::vector<Token>& tokens = line.tokens;
    const std::string& sub = tokens[j].value;
    if (inList(programs::kGitScriptedSubcommands, sub)) out_.push_back(unreadable(why::scriptedRunner));
    for (std::size_t k = j + 1; k < tokens.size() && !tokens[k].op; ++k) {
      if (startsWith(tokens[k].value, "ext::")) out_.push_back(unreadable(why::remoteCommand));
    }
    if (sub == "config") gitConfigCommand(tokens, j, nesting);
    if (sub == "for-each-repo") {
      // "git for-each-repo --config=<key> [--] <arguments>" runs "git <arguments>" in each repository listed.
      const std::size_t k = skipOptions(tokens, j + 1, " --config ");
      if (k < tokens.size() && !tokens[k].op) out_.push_back("git " + restFrom(tokens, k));
    }
    if (sub == "clone" || sub == "init") {
      for (std::size_t k = j + 1; k < tokens.size() && !tokens[k].op; ++k) {
        const std::string& o = tokens[k].value;
        if (startsWith(o, "--template") || startsWith(o, "--separate-git-dir")) {
          out_.push_back(unreadable(why::configuredProgram));  // hooks come from the template
        } else if ((o == "-c" || o == "--config") && k + 1 < tokens.size()) {
          std::vector<std::pair<std::string, std::string>> ignored;
          gitConfig(tokens[++k], false, ignored, nesting);
        } else if (startsWith(o, "--config=")) {
          Token setting = tokens[k];
          setting.value = o.substr(9);
          std::vector<std::pair<std::string, std::string>> ignored;
          gitConfig(setting, false, ignored, nesting);
        }
      }
    }
    for (const programs::GitCommandOptions& c : programs::kGitCommandOptions) {
      if (c.subcommand != sub) continue;
      if (c.pushes) out_.push_back("git push " + restFrom(tokens, j + 1));
      if (c.restIsCommand && j + 2 < tokens.size() && tokens[j + 1].value == "run") from(line, j + 2, nesting);
      if (c.restIsLine) {
        std::size_t k = j + 1;
        while (k < tokens.size() && tokens[k].value != "foreach") ++k;
        while (++k < tokens.size() && isOption(tokens[k]) && tokens[k].value != "--") {}
        if (k < tokens.size() && tokens[k].value == "--") ++k;
        if (k < tokens.size() && !tokens[k].op) {
          if (!literalFrom(tokens, k)) out_.push_back(unreadable(why::expandedLine));
          else nested(restFrom(tokens, k), nesting);
        }
      }
      if (c.options.empty()) continue;
      for (std::size_t k = j + 1; k < tokens.size() && !tokens[k].op; ++k) {
        if (tokens[k].value == "--") break;
        const auto given = valueAt(tokens, k, c.options);  // "-x'cmd'", "-yx cmd", "--exec=cmd"
        if (!given) continue;
        if (!given->holder->literal) out_.push_back(unreadable(why::expandedLine));
        else nested(given->value, nesting);
      }
    }
  }

  // "git config [options] name value": an alias or a program a later git of this command runs.
  void gitConfigCommand(const std::vector<Token>& tokens, std::size_t j, int nesting) {
    std::vector<const Token*> operands;
    for (std::size_t k = j + 1; k < tokens.size() && !tokens[k].op; ++k) {
      const std::string& o = tokens[k].value;
      if (hasSpelling(" -f --file --blob --type --default --comment --value ", o)) {
        ++k;
      } else if (!isOption(tokens[k]) && !(operands.empty() && (o == "set" || o == "--add"))) {
        operands.push_back(&tokens[k]);
      }
    }
    if (operands.size() < 2) return;
    const std::string key = lowerASCII(operands[0]->value);
    const bool alias = startsWith(key, "alias.");
    if (!alias && !isGitProgramKey(key)) return;
    const Token& value = *operands[1];
    if (!operands[0]->literal || !value.literal || key == "core.hookspath") {
      out_.push_back(unreadable(why::configuredProgram));
    } else if (alias && value.value.front() != '!') {
      gitAliases_.emplace_back(lowerASCII(operands[0]->value.substr(6)), value.value);
    } else if (alias) {
      nested(value.value.substr(1), nesting);
    } else {
      nested(gitProgramLine(value.value), nesting);
    }
  }

  // A variable assigned before a command, by a builtin or by env: one whose value a program runs is read as a
  // command line; one that gives a name another program (bash's hashed commands and aliases, a function for
  // a bash child) or that is PATH changes what a later name runs.
  void variable(const Token& t, int nesting) {
    const std::string& word = t.value;
    const std::size_t eq = word.find('=');
    std::string_view name = std::string_view(word).substr(0, eq);
    if (!name.empty() && name.back() == '+') name.remove_suffix(1);
    for (const std::string_view prefix : programs::kReboundPrefixes) {
      if (startsWith(name, prefix)) out_.push_back(unreadable(why::rebound));
    }
    if (name == "PATH") pathChanged_ = true;
    if (eq == std::string::npos) return;
    for (const programs::CommandVariable& v : programs::kCommandVariables) {
      if (v.name != name) continue;
      if (v.unreadable) {
        out_.push_back(unreadable(why::configuredProgram));
      } else if (!t.literal) {
        out_.push_back(unreadable(why::expandedLine));
      } else {
        std::string_view value = std::string_view(word).substr(eq + 1);
        // less's input filters begin with "|" (or "||") and may begin with "-".
        if (startsWith(name, "LESS")) {
          while (!value.empty() && (value.front() == '|' || value.front() == '-')) value.remove_prefix(1);
        }
        if (!v.prefix.empty() && value.find('\n') != std::string_view::npos) {
          // The program splits the value into options at blanks, line breaks among them, by rules of its own:
          // bash would end a command at the break, or join the lines where a backslash stands before it.
          out_.push_back(unreadable(why::codeVariable));
        } else if (!value.empty()) {
          nested(std::string(v.prefix) + std::string(value), nesting);
        }
      }
    }
  }

  // A variable a builtin sets or exports by name only, its value given elsewhere (printf -v, read, export
  // NAME): one a program runs, one that rebinds a name, and PATH cannot be followed.
  void namedVariable(const Token& t) {
    const std::string_view name = t.value;
    for (const programs::CommandVariable& v : programs::kCommandVariables) {
      if (v.name == name) out_.push_back(unreadable(why::codeVariable));
    }
    for (const std::string_view prefix : programs::kReboundPrefixes) {
      if (startsWith(name, prefix)) out_.push_back(unreadable(why::rebound));
    }
    if (name == "PATH") pathChanged_ = true;
  }

  // Notes what the command writes, copies or links, so that a later command word naming it counts as a program
  // the command made itself; and refuses to read a name once PATH changed, or a path to a file it made.
  void ownPrograms(const std::vector<Token>& tokens, std::size_t at) {
    static constexpr std::string_view kBuiltins[] = {
        ":",       ".",      "source", "alias",  "bg",      "bind",    "break",  "builtin",  "caller", "cd",
        "command", "compgen", "complete", "compopt", "continue", "declare", "dirs", "disown", "echo", "enable",
        "eval",    "exec",   "exit",   "export", "false",   "fc",      "fg",     "getopts",  "hash",   "help",
        "history", "jobs",   "kill",   "let",    "local",   "logout",  "mapfile", "popd",    "printf", "pushd",
        "pwd",     "read",   "readarray", "readonly", "return", "set",  "shift",  "shopt",   "suspend", "test",
        "[",       "times",  "trap",   "true",   "type",    "typeset", "ulimit", "umask",    "unalias", "unset",
        "wait"};
    const std::string& word = tokens[at].value;
    const std::string_view name = lastComponent(word);
    const bool madeHere = std::any_of(written_.begin(), written_.end(),
                                      [&](const std::string& path) { return lastComponent(path) == name; });
    if (word.find('/') == std::string::npos) {
      if (pathChanged_ && !inList(kBuiltins, name)) out_.push_back(unreadable(why::pathChanged));
    } else if (writtenUnknown_ || madeHere) {
      out_.push_back(unreadable(why::ownProgram));
    }
    // A program that runs what a file of the project holds (a build file, git's configuration and hooks),
    // after the command wrote such a file.
    for (const programs::FileReader& reader : programs::kFileReaders) {
      if (reader.program != name || (!writtenUnknown_ && written_.empty())) continue;
      // It reads such a file by its name, or one the command names in its words ("make -f m.mk").
      const bool reads = writtenUnknown_ || std::any_of(written_.begin(), written_.end(), [&](const std::string& path) {
                           const std::string_view file = lastComponent(path);
                           return hasSpelling(reader.files, file) ||
                                  (!reader.folder.empty() && path.find(reader.folder) != std::string::npos) ||
                                  std::any_of(tokens.begin() + static_cast<std::ptrdiff_t>(at) + 1, tokens.end(),
                                              [&](const Token& t) { return lastComponent(t.value) == file; });
                         });
      if (reads) out_.push_back(unreadable(why::ownProgram));
    }
    noteWrites(tokens, at);
  }

  // Notes the files the command whose word is at `at` (or, at the end, none) writes.
  void noteWrites(const std::vector<Token>& tokens, std::size_t at) {
    static constexpr std::string_view kWriters[] = {"cp", "mv", "ln", "install", "tee", "dd", "sed", "rsync", "tar"};
    bool writes = at < tokens.size() && inList(kWriters, lastComponent(tokens[at].value));
    for (std::size_t k = at + 1; k < tokens.size() && !writes; ++k) {
      writes = (tokens[k].redirection() && tokens[k].value.find('>') != std::string::npos) || tokens[k].value == "-o" ||
               startsWith(tokens[k].value, "--output") || startsWith(tokens[k].value, "-O");
    }
    for (std::size_t k = 0; k < std::min(at, tokens.size()) && !writes; ++k) {
      writes = tokens[k].redirection() && tokens[k].value.find('>') != std::string::npos;
    }
    if (!writes) return;
    // The command from its word on, with the redirections before it (a runner's words left out).
    std::vector<Token> own;
    for (std::size_t k = 0; k < std::min(at, tokens.size()); ++k) {
      if (tokens[k].redirection() && k + 1 < tokens.size()) {
        own.push_back(tokens[k]);
        own.push_back(tokens[++k]);
      }
    }
    own.insert(own.end(), tokens.begin() + static_cast<std::ptrdiff_t>(std::min(at, tokens.size())), tokens.end());
    for (const ShellWrite& write : commandWrites(own)) {
      if (!write.literal) writtenUnknown_ = true;
      else if (!lastComponent(write.path).empty()) written_.push_back(write.path);
    }
  }

  // Records the command at `at` and gives where the command it runs begins, or `at` when it runs none.
  std::size_t command(const SimpleCommand& line, std::size_t at, int nesting) {
    const std::string_view text = line.text;
    const std::vector<Token>& tokens = line.tokens;
    const std::string name(lastComponent(tokens[at].value));
    const bool fromInput = std::exchange(fromInput_, false);
    keepAssigned(!inList(programs::kDataOnly, name));
    if (name.empty()) return at;
    if (inputWord_ && tokens[at].value.find(*inputWord_) != std::string::npos) {
      out_.push_back(unreadable(inputWhy_));  // xargs or find puts its input in the place of the program
      return at;
    }
    // A program under xargs gets more words from the input: a rule naming a later word cannot be matched.
    if (fromInput) {
      std::string form = name;
      for (std::size_t j = skipRedirections(tokens, at + 1); j < tokens.size() && !tokens[j].op;
           j = skipRedirections(tokens, j + 1)) {
        form += " " + formWord(tokens[j]);
      }
      out_.push_back(form + " " + std::string(kUnreadable));
    }
    for (const auto& [hashedName, program] : hashed_) {
      if (hashedName != name) continue;
      // A hashed name runs its program: read as that program with the same words.
      std::vector<Token> renamed(tokens.begin(), tokens.end());
      renamed[at].value = program;
      SimpleCommand rebound{line.text, std::move(renamed), line.documents};
      std::vector<std::pair<std::string, std::string>> none;
      std::swap(none, hashed_);
      const std::size_t next = command(rebound, at, nesting);
      if (next > at) from(rebound, next, nesting);
      std::swap(none, hashed_);
    }
    for (const auto& [aliasName, value] : aliases_) {
      if (aliasName == name && literalFrom(tokens, at + 1)) nested(value + " " + restFrom(tokens, at + 1), nesting);
    }
    std::string joined = name;
    for (std::size_t j = at + 1; j < tokens.size(); ++j) joined += " " + formWord(tokens[j]);
    out_.push_back(name + std::string(text.substr(tokens[at].end)));
    out_.push_back(std::move(joined));
    ownPrograms(tokens, at);

    for (const Runner& r : programs::kRunners) {
      if (r.name != name) continue;
      const std::size_t next = runner(r, tokens, at, nesting, fromInput);
      fromInput_ = fromInput_ || (fromInput && next != at);  // the input's words go on to the command it runs
      return next;
    }
    for (const GlobalOptions& g : programs::kGlobalOptions) {
      if (g.program == name) {
        globalOptions(g, line, at, nesting);
        return at;
      }
    }
    if (name == "env") {
      const std::size_t next = env(tokens, at, nesting);
      if (fromInput && next == at) out_.push_back(unreadable(why::xargsInput));
      fromInput_ = fromInput && next != at;
      return next;
    }
    if (name == "cmake") {
      // "cmake -E env [NAME=value…] command" runs the command as env does.
      std::size_t k = at + 1;
      while (k < tokens.size() && isOption(tokens[k]) && tokens[k].value != "-E") ++k;
      if (k + 1 < tokens.size() && tokens[k].value == "-E" && tokens[k + 1].value == "env") return env(tokens, k + 1, nesting);
      // "cmake -E time command" and "cmake -E chdir folder command" run the command.
      if (k + 2 < tokens.size() && tokens[k].value == "-E" && tokens[k + 1].value == "time") return k + 2;
      if (k + 3 < tokens.size() && tokens[k].value == "-E" && tokens[k + 1].value == "chdir") return k + 3;
    }
    for (const programs::CommandOptions& c : programs::kInlineCode) {
      if (c.program != name) continue;
      for (std::size_t k = at + 1; k < tokens.size() && !tokens[k].op; ++k) {
        const std::string& o = tokens[k].value;
        const std::string spelled = o.substr(0, startsWith(o, "--") ? o.find('=') : std::min<std::size_t>(2, o.size()));
        const bool makefileOnInput = (o == "-f" || hasSpelling(" --file --makefile ", o)) && k + 1 < tokens.size() &&
                                     (tokens[k + 1].value == "-" || tokens[k + 1].value == "/dev/stdin");
        if (makefileOnInput || o == "-f-" || o == "--file=-" || o == "--makefile=-") {
          out_.push_back(unreadable(why::standardInput));
          break;
        }
        if (hasSpelling(c.options, spelled) || startsWith(o, "SHELL=") || startsWith(o, ".SHELLFLAGS=")) {
          out_.push_back(unreadable(why::interpreter));
          break;
        }
      }
    }
    if (name == "eval") {
      // One "--" before the words ends eval's options.
      const std::size_t first = at + 1 < tokens.size() && tokens[at + 1].value == "--" ? at + 2 : at + 1;
      if (!literalFrom(tokens, first)) out_.push_back(unreadable(why::expandedLine));
      else nested(restFrom(tokens, first), nesting);
      return at;
    }
    if (inList(programs::kShells, name)) {
      shell(line, at, nesting, fromInput);
      return at;
    }
    if (name == "source" || name == ".") {
      // The file's commands run in this shell.
      std::size_t j = skipRedirections(tokens, at + 1);
      if (j < tokens.size() && tokens[j].value == "--") j = skipRedirections(tokens, j + 1);
      if (j < tokens.size() && !tokens[j].op) out_.push_back(unreadable(why::scriptFile));
      return at;
    }
    if (name == "capsh") {
      capsh(text, tokens, at, nesting);
      return at;
    }
    if (inList(programs::kSSHPrograms, name)) {
      ssh(tokens, at, nesting);
      return at;
    }
    for (const programs::CodeReader& reader : programs::kCommandLanguages) {
      if (reader.program == name) {
        onlyInformation(reader, tokens, at, why::commandLanguage);
        return at;
      }
    }
    bool withCommandOptions = false;
    for (const programs::CommandOptions& c : programs::kCommandOptions) {
      if (c.program != name) continue;
      commandOptions(c, tokens, at, nesting);
      withCommandOptions = true;
    }
    if (withCommandOptions) return at;
    if (inList(programs::kSetsVariables, name)) {
      setsVariables(tokens, at, nesting);
      return at;
    }
    if (name == "trap") {
      std::size_t j = at + 1;
      while (j < tokens.size() && isOption(tokens[j]) && tokens[j].value != "--") ++j;
      if (j < tokens.size() && tokens[j].value == "--") ++j;
      if (j < tokens.size() && !tokens[j].op) nestedWord(tokens[j], nesting);
      return at;
    }
    if (name == "awk" || name == "gawk" || name == "mawk" || name == "nawk" || name == "original-awk") {
      awk(tokens, at);
      return at;
    }
    if (name == "sed" || name == "gsed") {
      sed(tokens, at);
      return at;
    }
    if (name == "find") {
      find(line, at, nesting);
      return at;
    }
    if (interpreter(name, tokens, at)) return at;
    if (name == "hash") {
      // "hash -p /bin/rm ls" makes a later "ls" run rm.
      for (std::size_t k = at + 1; k + 1 < tokens.size(); ++k) {
        if (tokens[k].value == "-p" && !lastComponent(tokens[k + 1].value).empty()) {
          out_.emplace_back(lastComponent(tokens[k + 1].value));
          if (k + 2 < tokens.size() && !tokens[k + 2].op) {
            hashed_.emplace_back(tokens[k + 2].value, std::string(lastComponent(tokens[k + 1].value)));
          }
        }
      }
      return at;
    }
    if (name == "alias") {
      for (std::size_t k = at + 1; k < tokens.size(); ++k) {
        const std::size_t eq = tokens[k].value.find('=');
        if (eq == std::string::npos) continue;
        if (!tokens[k].literal) {
          out_.push_back(unreadable(why::expandedLine));
        } else {
          nested(tokens[k].value.substr(eq + 1), nesting);
          aliases_.emplace_back(tokens[k].value.substr(0, eq), tokens[k].value.substr(eq + 1));
        }
      }
      return at;
    }
    if (!inList(programs::kDataOnly, name)) mentions(tokens, at);
    return at;
  }

  std::size_t env(const std::vector<Token>& tokens, std::size_t at, int nesting) {
    std::size_t j = at + 1;
    bool optionsOver = false;  // after "--" only assignments come before the command
    while ((j = skipRedirections(tokens, j)) < tokens.size() && !tokens[j].op) {
      const std::string& o = tokens[j].value;
      if (optionsOver && o.find('=') == std::string::npos) break;
      if (optionsOver) {
        // env takes every word holding "=" for an assignment, whatever its name and quotes.
        if (setsCodeVariable(o)) out_.push_back(unreadable(why::codeVariable));
        variable(tokens[j], nesting);
        assigned(tokens[j]);
        ++j;
        continue;
      }
      // The options as env's parser reads them: long ones cut short or with "=value", short ones in clusters
      // ("-iS'…'", "-vu NAME"), the value of "-S" attached or in the next word.
      std::optional<std::string> split;
      const Token* splitHolder = &tokens[j];
      std::size_t width = 1;
      if (o == "--" || (!o.empty() && o[0] != '-' && o.find('=') != std::string::npos)) {
        optionsOver = true;
        if (o == "--") ++j;
        continue;
      }
      if (startsWith(o, "--")) {
        const std::size_t eq = o.find('=');
        const std::string spelled = o.substr(0, eq);
        if (hasSpelling(" --split-string ", spelled)) {
          if (eq != std::string::npos) {
            split = o.substr(eq + 1);
          } else if (j + 1 < tokens.size()) {
            splitHolder = &tokens[j + 1];
            split = splitHolder->value;
            width = 2;
          }
        } else if (eq == std::string::npos && hasSpelling(" --unset --chdir --argv0 ", spelled)) {
          width = 2;
        }
      } else if (o.size() > 1 && o[0] == '-') {
        for (std::size_t k = 1; k < o.size(); ++k) {
          if (o[k] != 'S' && o[k] != 'u' && o[k] != 'C' && o[k] != 'a') continue;
          const bool attached = k + 1 < o.size();
          if (o[k] == 'S') {
            if (attached) {
              split = o.substr(k + 1);
            } else if (j + 1 < tokens.size()) {
              splitHolder = &tokens[j + 1];
              split = splitHolder->value;
            }
          }
          width = attached ? 1 : 2;
          break;
        }
      } else if (o != "-") {
        break;
      }
      if (split) {
        // The string is split into a command line of its own, followed by the remaining words.
        const std::size_t rest = j + width;
        if (!splitHolder->literal || !literalFrom(tokens, rest)) out_.push_back(unreadable(why::expandedLine));
        else nested(*split + " " + restFrom(tokens, rest), nesting);
        return at;
      }
      j += width;
    }
    return j < tokens.size() ? j : at;
  }

  void nested(const std::string& text, int nesting) { line(text, nesting + 1); }

  std::vector<std::string>& out_;
  std::size_t& budget_;
  std::vector<std::string> assigned_;  // noted from assignments, for the command they are made for
  std::vector<std::pair<std::string, std::string>> gitAliases_;  // defined by "git config" earlier
  std::vector<std::string> written_;  // the files written, copied or linked earlier
  bool writtenUnknown_ = false;       // a file was written whose name bash makes by expansion
  bool pathChanged_ = false;          // PATH was assigned
  bool fromInput_ = false;            // the command word is followed by words xargs reads from its input
  std::vector<Token> attachedScripts_;  // awk programs attached to their option, while awk is read
  std::optional<std::string> inputWord_;  // xargs's replace string: a word holding it is made from the input
  std::string_view inputWhy_ = why::xargsInput;
  bool quotedCode_ = false;           // a word holds substitution syntax as data
  bool evaluates_ = false;            // bash evaluates values somewhere
  std::vector<std::pair<std::string, std::string>> hashed_;   // name, program: "hash -p", BASH_CMDS
  std::vector<std::pair<std::string, std::string>> aliases_;  // name, value
  std::size_t starts_ = 0;
  bool tooMany_ = false;
};

}  // namespace

bool scriptForms(const Script& script, std::vector<std::string>& out, std::size_t& budget) {
  Forms forms(out, budget);
  forms.evaluation(script);
  for (const SimpleCommand& command : script.commands) {
    forms.start();
    forms.from(command, 0, 0);
  }
  return !forms.tooMany();
}

std::optional<std::vector<std::string>> runForms(std::string_view command) {
  std::size_t budget = kRunFormsBudget;
  return runForms(command, budget);
}

std::optional<std::vector<std::string>> runForms(std::string_view command, std::size_t& budget) {
  std::vector<std::string> out;
  Forms forms(out, budget);
  forms.line(command, 0);
  if (forms.tooMany()) return std::nullopt;
  // A form ending in the closers of a body also appears without them, so that whole-command rules match.
  const std::size_t made = out.size();
  for (std::size_t k = 0; k < made; ++k) {
    std::string_view trimmed = out[k];
    while (!trimmed.empty() && std::string_view(" \t)};&").find(trimmed.back()) != std::string_view::npos) {
      trimmed.remove_suffix(1);
    }
    if (!trimmed.empty() && trimmed.size() != out[k].size()) out.emplace_back(trimmed);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  std::erase(out, command);
  return out;
}

}  // namespace quv::bash_command
