#include "engine/policy/permissions/bash_command.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <set>
#include <utility>

#include "engine/policy/permissions/bash_reasons.h"
#include "engine/policy/permissions/bash_syntax.h"
#include "engine/policy/permissions/glob.h"
#include "engine/policy/permissions/permission_paths.h"

namespace quv::bash_command {
namespace {

constexpr std::array<std::string_view, 15> kReadOnlyCommands{
    "ls", "cat", "echo", "pwd", "head", "tail", "grep", "find", "wc", "which", "diff", "stat", "du", "cd", "true"};
constexpr std::array<std::string_view, 7> kReadOnlyGit{"status", "log",       "diff",    "show",
                                                       "ls-files", "rev-parse", "describe"};
constexpr std::array<std::string_view, 9> kFindWriteActions{"-delete", "-exec",    "-execdir", "-ok",  "-okdir",
                                                            "-fprint", "-fprint0", "-fprintf", "-fls"};
constexpr std::array<std::string_view, 7> kHiddenWork{"\n", "\r", "`", "$(", "${", "<(", ">("};
constexpr std::array<std::string_view, 6> kHarmlessRedirects{"2>&1",        "1>&2",        ">&2",
                                                             "&>/dev/null", "2>/dev/null", ">/dev/null"};
constexpr std::array<std::string_view, 4> kExplorationRedirects{"2>/dev/null", "2> /dev/null", "2>&1", "2> &1"};

// Bounds on the substitution walk of `candidates`: bytes looked at and distinct bodies.
constexpr std::size_t kWorkLimit = 32 * 1024 * 1024;
constexpr std::size_t kBodyLimit = 20000;

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view word) {
  return std::find(table.begin(), table.end(), word) != table.end();
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trimBlanksAndBreaks(std::string_view s) {
  const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && white(s.front())) s.remove_prefix(1);
  while (!s.empty() && white(s.back())) s.remove_suffix(1);
  return s;
}

bool containsText(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Every occurrence removed in one left-to-right pass (linear, whatever the text).
std::string removeAll(const std::string& s, std::string_view part) {
  std::string out;
  out.reserve(s.size());
  std::size_t from = 0;
  for (std::size_t at; (at = s.find(part, from)) != std::string::npos; from = at + part.size()) {
    out.append(s, from, at - from);
  }
  out.append(s, from, std::string::npos);
  return out;
}

template <std::size_t N>
bool containsAny(std::string_view s, const std::array<std::string_view, N>& table) {
  return std::any_of(table.begin(), table.end(), [&](std::string_view part) { return containsText(s, part); });
}

// Whether a lone "&" (not part of "&&") is left.
bool hasLoneAmpersand(std::string_view s) { return containsText(removeAll(std::string(s), "&&"), "&"); }

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// For every "(" the position of its matching ")" by plain counting (quotes play no part), or npos.
std::vector<std::size_t> matchingParens(std::string_view s) {
  std::vector<std::size_t> match(s.size(), std::string_view::npos);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') {
      open.push_back(i);
    } else if (s[i] == ')' && !open.empty()) {
      match[open.back()] = i;
      open.pop_back();
    }
  }
  return match;
}

struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend auto operator<=>(const Range&, const Range&) = default;
};

// The substitution bodies inside [range.begin, range.end) of `s`, walked as if that part stood alone.
void bodiesIn(std::string_view s, Range range, const std::vector<std::size_t>& match, std::vector<Range>& out) {
  const std::size_t end = range.end;
  bool inSingle = false;
  std::size_t i = range.begin;
  while (i < end) {
    const char c = s[i];
    if (c == '\'') {
      inSingle = !inSingle;
      ++i;
    } else if (inSingle) {
      ++i;
    } else if (c == '\\') {
      i += 2;
    } else if (c == '`') {
      std::size_t j = i + 1;
      while (j < end && s[j] != '`') j += s[j] == '\\' ? 2 : 1;
      j = std::min(j, end);
      out.push_back({i + 1, j});
      i = j + 1;
    } else if ((c == '$' || c == '<' || c == '>') && i + 1 < end && s[i + 1] == '(') {
      const std::size_t close = match[i + 1];
      out.push_back({i + 2, close == std::string_view::npos || close >= end ? end : close});
      i = i + 1;  // continue at the "(" so that nested substitutions are listed too
    } else {
      ++i;
    }
  }
}

bool specMatchesLeaning(std::string_view spec, std::string_view command, bool refusing) {
  const std::string_view cmd = trimBlanks(command);
  if (spec.size() >= 2 && spec.substr(spec.size() - 2) == ":*") {
    const std::string_view prefix = spec.substr(0, spec.size() - 2);
    if (cmd == prefix) return true;
    if (!startsWith(cmd, prefix) || cmd.size() == prefix.size()) return false;
    const char next = cmd[prefix.size()];
    return next == ' ' || next == '\t' || next == ':';
  }
  return glob::matchesCommand(spec, cmd, refusing);
}

// Whether the text names bash's network pseudo-files: a redirection to or from "/dev/tcp/HOST/PORT" or
// "/dev/udp/HOST/PORT" opens a connection. Quotes and backslashes are looked through.
bool namesNetworkDevice(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (char c : text) {
    if (c != '\'' && c != '"' && c != '\\') plain += c;
  }
  return containsText(plain, "/dev/tcp/") || containsText(plain, "/dev/udp/");
}

// Whether a word names another process's /proc files that hold its secrets (environ, mem, maps, cmdline),
// the folder of one process or /proc itself (which a recursive reader walks into). /proc/self is the
// reader's own.
bool namesProcessSecrets(std::string_view word) {
  if (word.find("proc") == std::string_view::npos) return false;
  if (const std::size_t in = word.rfind('<'); in != std::string_view::npos) word.remove_prefix(in + 1);  // "</proc/…"
  if (word.empty()) return false;
  // Read from the top: a relative word that climbs out with ".." may reach /proc too.
  const bool fromTop = startsWith(word, "/") || startsWith(word, "..");
  const std::string cleaned = permission_paths::clean(startsWith(word, "/") ? std::string(word) : "/" + std::string(word));
  const std::vector<std::string> pieces = permission_paths::pieces(cleaned);
  const auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (pieces.empty() || pieces[0] != "proc") return false;
  if (pieces.size() == 1) return fromTop;  // /proc itself
  if (!digits(pieces[1])) return false;
  std::size_t k = 2;
  if (k + 1 < pieces.size() && pieces[k] == "task" && digits(pieces[k + 1])) k += 2;
  if (k == pieces.size()) return true;  // one process's folder
  const std::string& leaf = pieces[k];
  return leaf == "environ" || leaf == "mem" || leaf == "maps" || leaf == "cmdline";
}

// Whether a simple command defines a function ("function name …") or opens or closes a group ("{ …", "}").
bool definesOrGroups(std::string_view command) {
  for (const std::string& part : split(command, true)) {
    if (part == "}" || startsWith(part, "{ ") || startsWith(part, "{\t") || startsWith(part, "function ") ||
        startsWith(part, "function\t")) {
      return true;
    }
  }
  return false;
}

// Whether any of `chars` stands outside quotes (and is not escaped).
bool hasUnquoted(std::string_view text, std::string_view chars) {
  return anyUnquoted(text, [&](std::size_t i, bool inDouble) {
    return !inDouble && chars.find(text[i]) != std::string_view::npos;
  });
}

// Whether one sed script only prints: no "w", "W" or "e" command and no "w" or "e" flag on a substitution.
// With `writesAllowed` only "e" counts (the script runs no command). A script this reading does not
// follow counts as writing and running.
bool sedScriptOnlyReads(std::string_view script, bool writesAllowed = false) {
  std::size_t i = 0;
  const std::size_t n = script.size();
  const auto skipBlanks = [&] {
    while (i < n && (script[i] == ' ' || script[i] == '\t')) ++i;
  };
  // Past a delimited part (a regular expression or a replacement) ending in `delim`; false when unclosed.
  const auto skipDelimited = [&](char delim) {
    while (i < n && script[i] != delim) {
      if (script[i] == '\\') ++i;
      else if (script[i] == '\n') return false;
      ++i;
    }
    if (i >= n) return false;
    ++i;
    return true;
  };
  const auto toLineEnd = [&] {
    while (i < n && script[i] != '\n') ++i;
  };
  while (i < n) {
    while (i < n && (script[i] == ' ' || script[i] == '\t' || script[i] == '\n' || script[i] == ';')) ++i;
    if (i >= n) break;
    // Addresses: numbers, "$", "first~step", "/re/" or "\cREc", an optional ",", "+N" or "~N" second one.
    for (int address = 0; address < 2 && i < n; ++address) {
      if (script[i] == '/') {
        ++i;
        if (!skipDelimited('/')) return false;
      } else if (script[i] == '\\' && i + 1 < n) {
        const char delim = script[i + 1];
        i += 2;
        if (!skipDelimited(delim)) return false;
      } else {
        while (i < n && (std::isdigit(static_cast<unsigned char>(script[i])) || script[i] == '$' ||
                         script[i] == '~' || script[i] == '+')) {
          ++i;
        }
      }
      while (i < n && (script[i] == 'I' || script[i] == 'M')) ++i;
      skipBlanks();
      if (address == 0 && i < n && script[i] == ',') {
        ++i;
        skipBlanks();
      } else {
        break;
      }
    }
    skipBlanks();
    while (i < n && script[i] == '!') {
      ++i;
      skipBlanks();
    }
    if (i >= n) return false;
    const char command = script[i++];
    switch (command) {
      case '{':
      case '}':
      case '=': case 'd': case 'D': case 'g': case 'G': case 'h': case 'H': case 'n': case 'N': case 'p':
      case 'P': case 'x': case 'z': case 'F': case 'l': case 'L': case 'q': case 'Q':
        while (i < n && (std::isdigit(static_cast<unsigned char>(script[i])) || script[i] == ' ')) ++i;
        break;
      case '#':
      case 'a': case 'i': case 'c':  // text to the end of the line
      case 'r': case 'R':            // reads a file
      case 'w': case 'W':            // writes a file (refused below unless writes are allowed)
        if ((command == 'w' || command == 'W') && !writesAllowed) return false;
        [[fallthrough]];
      case 'b': case 't': case 'T': case ':':
        if (command == 'b' || command == 't' || command == 'T' || command == ':') {
          while (i < n && script[i] != ';' && script[i] != '\n') ++i;
        } else {
          toLineEnd();
        }
        break;
      case 's':
      case 'y': {
        if (i >= n || script[i] == '\n' || script[i] == '\\') return false;
        const char delim = script[i++];
        if (!skipDelimited(delim) || !skipDelimited(delim)) return false;
        if (command == 'y') break;
        while (i < n && script[i] != ';' && script[i] != '\n' && script[i] != '}') {
          if (script[i] == 'e' || (!writesAllowed && (script[i] == 'w' || script[i] == 'W'))) return false;
          if (script[i] == 'w' || script[i] == 'W') {
            toLineEnd();  // the file name runs to the end of the line
            break;
          }
          if (std::string_view("gpiImM0123456789 \t").find(script[i]) == std::string_view::npos) return false;
          ++i;
        }
        break;
      }
      default:  // "w", "W", "e" and anything not known
        return false;
    }
  }
  return true;
}

// A long option of sed as its parser reads it: any cut that begins only one of its long options stands for
// that option ("--expr=p" is "--expression=p"); a cut that begins several is taken for the first of them that
// writes or runs, so that the reading leans to what sed may do.
std::string sedLongOption(const std::string& word) {
  static constexpr std::string_view kLong[] = {"--in-place",   "--file",         "--expression", "--line-length",
                                               "--null-data",  "--zero-terminated", "--quiet",  "--silent",
                                               "--debug",      "--posix",        "--regexp-extended", "--separate",
                                               "--sandbox",    "--unbuffered",   "--follow-symlinks", "--binary",
                                               "--help",       "--version"};
  if (word.size() <= 2 || !startsWith(word, "--")) return word;
  const std::size_t eq = word.find('=');
  const std::string_view cut = std::string_view(word).substr(0, eq);
  for (const std::string_view option : kLong) {
    if (startsWith(option, cut)) return std::string(option) + (eq == std::string::npos ? "" : word.substr(eq));
  }
  return word;
}

// Whether a sed call only prints: not in place, no script from a file, and every script only reads. With
// `writesAllowed`, whether it runs no command: in-place edits and writes pass, a script file is not looked at.
bool sedOnlyReads(const std::vector<std::string>& list, bool writesAllowed = false) {
  std::vector<std::string_view> scripts;
  std::vector<std::string> expanded;  // long options cut short, spelled out (kept alive for `scripts`)
  expanded.reserve(list.size());
  bool scriptGiven = false;
  for (std::size_t i = 1; i < list.size(); ++i) {
    const std::string& word = expanded.emplace_back(sedLongOption(list[i]));
    if (word == "--") {
      if (!scriptGiven && i + 1 < list.size()) scripts.push_back(list[i + 1]);
      scriptGiven = true;
      break;
    }
    if (startsWith(word, "--")) {
      // "--in-place" and "--in-place=SUFFIX" both edit the file; a script file cannot be looked at.
      if (startsWith(word, "--in-place") || startsWith(word, "--file")) {
        if (!writesAllowed) return false;
        if (word == "--file") ++i;
        if (startsWith(word, "--file")) scriptGiven = true;
        continue;
      }
      if (startsWith(word, "--expression=")) {
        scripts.push_back(std::string_view(word).substr(13));
        scriptGiven = true;
      } else if (word == "--expression" || word == "--line-length") {
        if (word == "--expression" && i + 1 < list.size()) scripts.push_back(list[i + 1]);
        scriptGiven = scriptGiven || word == "--expression";
        ++i;
      }
      continue;
    }
    if (startsWith(word, "-") && word.size() > 1) {
      for (std::size_t k = 1; k < word.size(); ++k) {
        const char flag = word[k];
        if ((flag == 'i' || flag == 'f') && !writesAllowed) return false;
        if (flag == 'i') break;  // an attached suffix follows
        if (flag == 'f') {
          if (k + 1 == word.size()) ++i;
          scriptGiven = true;
          break;
        }
        if (flag == 'e' || flag == 'l') {
          const std::string_view attached = std::string_view(word).substr(k + 1);
          const std::string_view value = !attached.empty() ? attached : i + 1 < list.size() ? std::string_view(list[++i]) : "";
          if (flag == 'e') {
            scripts.push_back(value);
            scriptGiven = true;
          }
          break;
        }
      }
      continue;
    }
    if (!scriptGiven) {
      scripts.push_back(word);
      scriptGiven = true;
    }
  }
  return std::all_of(scripts.begin(), scripts.end(),
                     [&](std::string_view script) { return sedScriptOnlyReads(script, writesAllowed); });
}

}  // namespace

bool sedRunsCommands(const std::vector<std::string>& words) { return !sedOnlyReads(words, true); }

std::vector<std::string_view> blankSeparated(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isBlank(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !isBlank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::vector<std::string> split(std::string_view command, bool extraSeparators) {
  std::vector<std::string> parts;
  std::string part;
  const auto endPart = [&] {
    const std::string_view trimmed = trimBlanks(part);
    if (!trimmed.empty()) parts.emplace_back(trimmed);
    part.clear();
  };
  bool inSingle = false, inDouble = false;
  const std::size_t n = command.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = command[i];
    const char prev = i > 0 ? command[i - 1] : '\0';
    const bool hasNext = i + 1 < n;
    const char next = hasNext ? command[i + 1] : '\0';
    if (c == '\\' && !inSingle && hasNext) {
      part += c;
      part += next;
      ++i;
    } else if (c == '\'' && !inDouble) {
      inSingle = !inSingle;
      part += c;
    } else if (c == '"' && !inSingle) {
      inDouble = !inDouble;
      part += c;
    } else if (inSingle || inDouble) {
      part += c;
    } else if ((c == '&' && next == '&') || (c == '|' && next == '|')) {
      endPart();
      ++i;
    } else if (c == ';') {
      endPart();
    } else if (c == '|' && prev != '>') {
      endPart();
    } else if (extraSeparators && (c == '\n' || c == '\r')) {
      endPart();
    } else if (extraSeparators && c == '&' && prev != '>' && next != '>' && prev != '&') {
      endPart();
    } else {
      part += c;
    }
  }
  endPart();
  return parts;
}

std::vector<std::string_view> nestedBodies(std::string_view command) {
  std::vector<Range> ranges;
  bodiesIn(command, {0, command.size()}, matchingParens(command), ranges);
  std::vector<std::string_view> bodies;
  bodies.reserve(ranges.size());
  for (const Range& r : ranges) bodies.push_back(command.substr(r.begin, r.end - r.begin));
  return bodies;
}

namespace {

// Breadth first over the distinct substitution bodies, each looked at once at the shallowest depth it is
// reached (a deeper visit of the same text would only find less). The work is bounded so that a hostile
// command cannot exhaust time or memory: past the bounds nothing more is visited.
void walkCandidates(std::string_view command, int depth, const std::function<void(std::string_view)>& visit) {
  if (depth > kMaxCandidateDepth) return;
  const std::vector<std::size_t> match = matchingParens(command);
  std::set<Range> seen;
  std::deque<std::pair<Range, int>> queue;
  queue.push_back({{0, command.size()}, depth});
  seen.insert({0, command.size()});
  std::size_t work = 0;
  std::vector<Range> children;
  while (!queue.empty()) {
    const auto [range, level] = queue.front();
    queue.pop_front();
    work += range.end - range.begin;
    if (work > kWorkLimit) return;
    for (const std::string& part : split(command.substr(range.begin, range.end - range.begin), true)) visit(part);
    if (level + 1 > kMaxCandidateDepth) continue;
    children.clear();
    bodiesIn(command, range, match, children);
    for (const Range& child : children) {
      if (!seen.insert(child).second) continue;
      if (seen.size() > kBodyLimit) return;
      queue.push_back({child, level + 1});
    }
  }
}

}  // namespace

std::vector<std::string> candidates(std::string_view command, int depth) {
  std::vector<std::string> out;
  std::set<std::string, std::less<>> distinct;
  walkCandidates(command, depth, [&](std::string_view part) {
    if (distinct.emplace(part).second) out.emplace_back(part);
  });
  return out;
}

std::optional<std::vector<std::string>> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  bool started = false;
  enum class Quote { none, single, dbl } quote = Quote::none;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    switch (quote) {
      case Quote::none:
        if (isBlank(c)) {
          if (started) out.push_back(std::move(word));
          word.clear();
          started = false;
        } else if (c == '\'') {
          quote = Quote::single;
          started = true;
        } else if (c == '"') {
          quote = Quote::dbl;
          started = true;
        } else if (c == '\\') {
          if (i + 1 >= n) return std::nullopt;
          word += text[++i];
          started = true;
        } else if (c == '$' || c == '`' || c == '{' || c == '}' || c == '*' || c == '?' || c == '[' || c == '~' ||
                   c == '(' || c == ')') {
          // Parentheses open subshells and function bodies, whose commands no first word accounts for.
          return std::nullopt;
        } else {
          word += c;
          started = true;
        }
        break;
      case Quote::single:
        if (c == '\'') {
          quote = Quote::none;
        } else {
          word += c;
        }
        break;
      case Quote::dbl:
        if (c == '"') {
          quote = Quote::none;
        } else if (c == '$' || c == '`') {
          return std::nullopt;
        } else if (c == '\\') {
          if (i + 1 >= n) return std::nullopt;
          word += text[++i];
        } else {
          word += c;
        }
        break;
    }
  }
  if (quote != Quote::none) return std::nullopt;
  if (started) out.push_back(std::move(word));
  return out;
}

bool hidesWork(std::string_view command) {
  if (containsAny(command, kHiddenWork)) return true;
  if (namesNetworkDevice(command) || hasUnquoted(command, "()") || definesOrGroups(command)) return true;
  std::string rest(command);
  for (std::string_view harmless : kHarmlessRedirects) rest = removeAll(rest, harmless);
  return hasLoneAmpersand(rest) || containsText(rest, ">");
}

bool specMatches(std::string_view spec, std::string_view command) { return specMatchesLeaning(spec, command, false); }

namespace {

// Whether the grammar read the command last read on this thread in full: the gate asks for one command
// both as the refusing rules read it and as the read-only and permitting tests need it.
struct LastRead {
  std::string command;
  bool clean = false;
};
thread_local LastRead lastRead;

// The bytes that mark the forms of RefusingForms: a command holding one is not read, so that no form made from
// its text can pass for a mark.
bool holdsMarks(std::string_view command) { return command.find_first_of("\x01\x02\x03") != std::string_view::npos; }

void rememberRead(std::string_view command, const Script& script) {
  lastRead.command.assign(command);
  lastRead.clean = !script.unreadable && !holdsMarks(command);
}

}  // namespace

bool readsCleanly(std::string_view command) {
  if (lastRead.command == command) return lastRead.clean;
  rememberRead(command, readScript(command));
  return lastRead.clean;
}

bool matches(std::string_view spec, std::string_view command, bool every) {
  if (every) {
    if (hidesWork(command) || !readsCleanly(command)) return false;
    const auto parts = split(command, false);
    return !parts.empty() && std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
      return specMatchesLeaning(spec, part, false);
    });
  }
  const RefusingMatch found = refusingMatch(spec, command);
  return found == RefusingMatch::matched || found == RefusingMatch::unreadable;
}

std::string unreadable(std::string_view reason) {
  std::size_t index = 0;
  while (index < std::size(why::all) && why::all[index] != reason) ++index;
  if (index == std::size(why::all)) index = 0;
  return std::string(kUnreadable) + "\x03" + static_cast<char>('a' + index);
}

namespace {

// The words a specifier names before its first wildcard: the program and the subcommand words a form
// must show literally for the rule to be matched against it.
std::vector<std::string_view> specWords(std::string_view spec) {
  if (spec.size() >= 2 && spec.substr(spec.size() - 2) == ":*") spec.remove_suffix(2);
  std::vector<std::string_view> out;
  for (const std::string_view word : blankSeparated(spec)) {
    if (word.find_first_of("*?") != std::string_view::npos) break;
    out.push_back(word);
  }
  return out;
}

// Begins the reason in a form made by `unreadable`: its place in why::all, as one byte after it.
constexpr std::string_view kBecause = "\x03";

// Why a form cannot be matched against the rule (it is unreadable, or an expanding word stands where the rule
// names a later word of a program the form runs), or nothing when it can be.
std::optional<std::string_view> unreadableFor(const std::vector<std::string_view>& rule, std::string_view form) {
  if (form == kUnreadable) return why::unknown;
  if (form.size() == kUnreadable.size() + kBecause.size() + 1 && startsWith(form, kUnreadable) &&
      form.substr(kUnreadable.size(), kBecause.size()) == kBecause) {
    const std::size_t index = static_cast<unsigned char>(form.back()) - std::size_t{'a'};
    return index < std::size(why::all) ? why::all[index] : why::unknown;
  }
  if (rule.size() < 2 || form.find(kUnreadable) == std::string_view::npos) return std::nullopt;
  std::size_t at = 0;
  for (std::size_t k = 0; k < rule.size(); ++k) {
    while (at < form.size() && form[at] == ' ') ++at;
    const std::size_t end = std::min(form.find(' ', at), form.size());
    const std::string_view word = form.substr(at, end - at);
    if (startsWith(word, kUnreadable)) return k > 0 ? std::optional(why::expandedWord) : std::nullopt;
    if (word != rule[k]) return std::nullopt;
    at = end;
  }
  return std::nullopt;
}

// Whether the program a specifier names (its first word, which may be a glob) is `name`. A first word of
// wildcards alone names no program.
bool namesProgram(std::string_view spec, std::string_view name) {
  if (spec.size() >= 2 && spec.substr(spec.size() - 2) == ":*") spec.remove_suffix(2);
  const std::vector<std::string_view> words = blankSeparated(spec);
  if (words.empty()) return false;
  const std::string_view program = words.front();
  if (program.find_first_not_of("*?") == std::string_view::npos) return false;
  if (program.find_first_of("*?") == std::string_view::npos) return program == name;
  return glob::matchesCommand(program, name, true);
}

}  // namespace

RefusingForms::RefusingForms(std::string_view command) {
  // Every simple command the grammar reads, and what it runs. A command whose run forms are more than is
  // looked at counts as matching a refusing rule; one the grammar cannot read in full cannot be matched.
  std::size_t budget = 4 * kRunFormsBudget;
  if (holdsMarks(command)) {
    texts_.push_back(unreadable(why::grammar));
    return;
  }
  const Script script = readScript(command);
  rememberRead(command, script);
  for (const SimpleCommand& simple : script.commands) texts_.push_back(simple.text);
  tooLarge_ = !scriptForms(script, texts_, budget);
  if (script.unreadable) texts_.push_back(unreadable(script.why()));
}

RefusingForms::Verdict RefusingForms::judge(std::string_view spec) const {
  if (tooLarge_) return {RefusingMatch::matched, why::tooLarge};
  const std::vector<std::string_view> rule = specWords(spec);
  std::optional<std::string_view> unreadable;
  bool mentioned = false;
  for (const std::string& text : texts_) {
    if (startsWith(text, kMentioned)) {
      mentioned = mentioned || namesProgram(spec, std::string_view(text).substr(kMentioned.size()));
      continue;
    }
    if (specMatchesLeaning(spec, text, true)) return {RefusingMatch::matched, {}};
    if (!unreadable) unreadable = unreadableFor(rule, text);
  }
  if (unreadable) return {RefusingMatch::unreadable, *unreadable};
  return {mentioned ? RefusingMatch::mentioned : RefusingMatch::none, {}};
}

RefusingMatch RefusingForms::match(std::string_view spec) const { return judge(spec).match; }

std::string_view RefusingForms::reason(std::string_view spec) const {
  const Verdict verdict = judge(spec);
  return verdict.why.empty() ? why::unknown : verdict.why;
}

RefusingMatch refusingMatch(std::string_view spec, std::string_view command) {
  return RefusingForms(command).match(spec);
}

bool isReadOnly(std::string_view command) {
  if (trimBlanks(command).empty()) return false;
  if (containsAny(command, kHiddenWork)) return false;
  if (containsText(command, ">")) return false;
  if (hasLoneAmpersand(command)) return false;
  const auto parts = split(command, false);
  if (parts.empty() || !readsCleanly(command)) return false;
  for (const std::string& part : parts) {
    const auto list = words(part);
    if (!list || list->empty()) return false;
    if (std::any_of(list->begin(), list->end(),
                    [](const std::string& w) { return namesNetworkDevice(w) || namesProcessSecrets(w); })) {
      return false;
    }
    const std::string& first = list->front();
    if (first == "tee") return false;
    if (first == "git") {
      if (list->size() < 2 || !contains(kReadOnlyGit, (*list)[1])) return false;
      for (const std::string& word : *list) {
        if (word == "--ext-diff" || startsWith(word, "--output")) return false;
      }
    } else {
      if (!contains(kReadOnlyCommands, first)) return false;
      if (first == "find") {
        for (const std::string& word : *list) {
          if (contains(kFindWriteActions, word)) return false;
        }
      }
    }
  }
  return true;
}

bool isFileExploration(std::string_view command) {
  if (trimBlanksAndBreaks(command).empty()) return false;
  std::string s(command);
  for (std::string_view redirect : kExplorationRedirects) s = removeAll(s, redirect);
  if (containsText(s, ">") || containsText(s, "<<") || containsText(s, "tee ")) return false;
  const std::string_view trimmed = trimBlanksAndBreaks(s);
  if (trimmed.size() >= 3 && trimmed.substr(trimmed.size() - 3) == "tee") return false;
  if (containsAny(s, kHiddenWork)) return false;
  if (!readsCleanly(command)) return false;
  bool exploring = false;
  for (const std::string& part : split(s, true)) {
    const auto list = words(part);
    if (!list || list->empty()) return false;
    if (std::any_of(list->begin(), list->end(),
                    [](const std::string& w) { return namesNetworkDevice(w) || namesProcessSecrets(w); })) {
      return false;
    }
    const std::string& first = list->front();
    if (first == "cd" || first == "echo" || first == "true" || first == "pwd") continue;
    if (first == "cat" || first == "head" || first == "tail" || first == "ls" || first == "grep") {
      exploring = true;
    } else if (first == "sed") {
      if (!sedOnlyReads(*list)) return false;
      exploring = true;
    } else if (first == "find") {
      for (const std::string& word : *list) {
        if (contains(kFindWriteActions, word)) return false;
      }
      exploring = true;
    } else {
      return false;
    }
  }
  return exploring;
}

}  // namespace quv::bash_command
