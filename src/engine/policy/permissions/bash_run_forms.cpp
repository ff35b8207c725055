// The command words bash will run, read out of one simple command for the refusing rules. Bash removes
// quotes and backslashes before it looks up a command, finds "/bin/rm" and "rm" alike, runs the commands
// of a subshell or function body, a row of programs (command, env, nice, xargs, …) run their arguments
// as a command, and alias and hash give a later word another program. Each of those spellings becomes one more text for a rule to match.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/policy/permissions/bash_command.h"

namespace quv::bash_command {
namespace {

// Recursion through env -S, eval, sh -c and alias values stops here.
constexpr int kMaxNesting = 4;
// How much of a command's text is split into words when looking for its command word.
constexpr std::size_t kWordWindow = 4096;
// Starts after "(", ")", "{" and "}" looked at for one simple command, nested command lines included.
constexpr std::size_t kMaxStarts = 256;

struct Token {
  std::size_t begin = 0;  // in the text the token was read from
  std::size_t end = 0;
  std::string value;  // quotes and backslashes removed, $'…' decoded
  bool quoted = false;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void appendUTF8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int digitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && v < base ? v : -1;
}

// The body of $'…' from `i` (just after the opening quote) to its closing quote, decoded as bash does.
std::size_t readANSIQuoted(std::string_view s, std::size_t i, std::string& out) {
  while (i < s.size() && s[i] != '\'') {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i++];
      continue;
    }
    const char e = s[i + 1];
    i += 2;
    const auto number = [&](int base, std::size_t maxDigits) {
      std::uint32_t v = 0;
      std::size_t n = 0;
      while (n < maxDigits && i < s.size() && digitValue(s[i], base) >= 0) {
        v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digitValue(s[i++], base));
        ++n;
      }
      return std::pair{v, n};
    };
    switch (e) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'e':
      case 'E': out += '\x1b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case 'x': {
        const auto [v, n] = number(16, 2);
        if (n == 0) out += "\\x";
        else out += static_cast<char>(v);
        break;
      }
      case 'u':
      case 'U': {
        const auto [v, n] = number(16, e == 'u' ? 4 : 8);
        if (n == 0) out += std::string("\\") + e;
        else appendUTF8(out, v);
        break;
      }
      case 'c':
        if (i < s.size()) out += static_cast<char>(s[i++] & 0x1F);
        break;
      default:
        if (e >= '0' && e <= '7') {
          --i;
          const auto [v, n] = number(8, 3);
          out += static_cast<char>(v & 0xFF);
        } else {
          out += e;  // \\ \' \" \? and anything else stand for themselves
        }
    }
  }
  return i;
}

// Blank-separated words with bash's quote removal. Never fails: an unclosed quote runs to the end, and
// expansions ("$x", globs) are kept as written.
std::vector<Token> lex(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i >= s.size()) break;
    Token t;
    t.begin = i;
    while (i < s.size() && !isBlank(s[i])) {
      const char c = s[i];
      if (c == '\\') {
        if (i + 1 < s.size() && s[i + 1] != '\n') t.value += s[i + 1];
        i += 2;
        t.quoted = true;
      } else if (c == '\'') {
        const std::size_t close = s.find('\'', i + 1);
        const std::size_t stop = close == std::string_view::npos ? s.size() : close;
        t.value.append(s.substr(i + 1, stop - i - 1));
        i = stop + 1;
        t.quoted = true;
      } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '\'') {
        i = readANSIQuoted(s, i + 2, t.value) + 1;
        t.quoted = true;
      } else if (c == '"' || (c == '$' && i + 1 < s.size() && s[i + 1] == '"')) {
        i += c == '$' ? 2 : 1;
        while (i < s.size() && s[i] != '"') {
          if (s[i] == '\\' && i + 1 < s.size() && std::string_view("$`\"\\\n").find(s[i + 1]) != std::string_view::npos) {
            if (s[i + 1] != '\n') t.value += s[i + 1];
            i += 2;
          } else {
            t.value += s[i++];
          }
        }
        ++i;
        t.quoted = true;
      } else {
        t.value += c;
        ++i;
      }
    }
    t.end = std::min(i, s.size());
    out.push_back(std::move(t));
  }
  return out;
}

std::string_view lastComponent(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

bool isKeyword(const Token& t) {
  static constexpr std::string_view kWords[] = {"if",   "then", "else", "elif", "fi", "do", "done", "while", "until",
                                                "!",    "{",    "}",    "(",    ")",  "coproc", "esac", "in", ";;"};
  return !t.quoted && std::find(std::begin(kWords), std::end(kWords), t.value) != std::end(kWords);
}

bool isAssignment(const Token& t, std::string_view raw) {
  const std::size_t eq = raw.find('=');
  if (eq == 0 || eq == std::string_view::npos) return false;
  const std::string_view name = raw.substr(0, raw[eq - 1] == '+' ? eq - 1 : eq);
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// A redirection word ("2>/dev/null", "<in", ">", "&>>"); `alone` when its file is the next word.
bool isRedirection(std::string_view raw, bool& alone) {
  std::size_t i = 0;
  if (!raw.empty() && raw.front() == '{') {  // {fd}>file
    const std::size_t close = raw.find('}');
    if (close == std::string_view::npos) return false;
    i = close + 1;
  }
  while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i;
  if (i < raw.size() && raw[i] == '&' && i + 1 < raw.size() && raw[i + 1] == '>') ++i;
  if (i >= raw.size() || (raw[i] != '<' && raw[i] != '>')) return false;
  while (i < raw.size() && std::string_view("<>&|-").find(raw[i]) != std::string_view::npos) ++i;
  alone = i == raw.size();
  return true;
}

class Forms {
 public:
  Forms(std::vector<std::string>& out, std::size_t& budget) : out_(out), budget_(budget) {}

  // Every simple command of `text` (a whole command line: a nested "sh -c" string, an eval, a split env
  // string), each as written and from every start inside it. False when there were too many starts.
  bool line(std::string_view text, int nesting) {
    if (nesting > kMaxNesting) return true;
    for (const std::string& part : split(text, true)) {
      if (nesting > 0) out_.push_back(part);
      if (!simple(part, nesting)) return false;
    }
    return true;
  }

  // One simple command: from its start and after every "(", ")", "{", "}" outside quotes and every
  // backtick, which may begin another command (a subshell, a function body, a group, the pattern of a case
  // branch, a substitution inside a nested command line).
  bool simple(std::string_view command, int nesting) {
    from(command, nesting);
    const bool stopped = anyUnquoted(command, [&](std::size_t i, bool inDouble) {
      const char c = command[i];
      if (c != '`' && (inDouble || (c != '(' && c != ')' && c != '{' && c != '}'))) return false;
      if (++starts_ > kMaxStarts) return true;
      from(command.substr(i + 1), nesting);
      return false;
    });
    if (stopped) return false;
    return !tooMany_;
  }

  // Every command word reachable from the start of `text`, as bash would run it.
  void from(std::string_view text, int nesting) {
    if (nesting > kMaxNesting || tooMany_) return;
    // The command word lies near the start: only a window of the text is split into words (the unquoted
    // form of the arguments covers that window), while the form with the raw rest keeps all of it. The
    // bytes looked at and copied come out of the caller's budget.
    const std::size_t cost = std::min(text.size(), kWordWindow) + text.size() + 1;
    if (cost > budget_) {
      tooMany_ = true;
      return;
    }
    budget_ -= cost;
    const std::vector<Token> tokens = lex(text.substr(0, std::min(text.size(), kWordWindow)));
    std::size_t i = 0;
    while (i < tokens.size()) {
      const Token& t = tokens[i];
      const std::string_view raw = text.substr(t.begin, t.end - t.begin);
      bool alone = false;
      if (isKeyword(t)) {
        ++i;
      } else if (!t.quoted && t.value == "function") {
        i += 2;
        if (i < tokens.size() && tokens[i].value == "()") ++i;
      } else if (i + 1 < tokens.size() && !tokens[i + 1].quoted && tokens[i + 1].value == "()") {
        i += 2;  // "name ()": the body follows
      } else if (isAssignment(t, raw)) {
        ++i;
      } else if (isRedirection(raw, alone)) {
        i += alone ? 2 : 1;
      } else {
        const std::size_t next = command(text, tokens, i, nesting);
        if (next <= i) return;
        i = next;
      }
    }
  }

 private:
  // Records the command at `at` and gives where the command it runs begins, or `at` when it runs none.
  std::size_t command(std::string_view text, const std::vector<Token>& tokens, std::size_t at, int nesting) {
    const std::string name(lastComponent(tokens[at].value));
    if (name.empty()) return at;
    std::string joined = name;
    for (std::size_t j = at + 1; j < tokens.size(); ++j) joined += " " + tokens[j].value;
    out_.push_back(name + std::string(text.substr(tokens[at].end)));
    out_.push_back(std::move(joined));

    std::size_t j = at + 1;
    const auto option = [&] { return j < tokens.size() && tokens[j].value.size() > 1 && tokens[j].value[0] == '-'; };
    const auto value = [&](std::size_t k) -> const std::string& { return tokens[k].value; };
    // Skips options; those in `withArgument` take the next word unless their value is attached.
    const auto skipOptions = [&](std::string_view withArgument) {
      while (option()) {
        const std::string& o = value(j);
        ++j;
        if (o == "--") break;
        if (o.rfind("--", 0) == 0) {
          const std::string longName = o.substr(2, o.find('=') - 2);
          if (o.find('=') == std::string::npos && withArgument.find(" " + longName + " ") != std::string_view::npos) ++j;
        } else if (o.size() == 2 && withArgument.find(std::string(" -") + o[1] + " ") != std::string_view::npos) {
          ++j;
        }
      }
    };
    const auto restFrom = [&](std::size_t k) {
      std::string rest;
      for (std::size_t m = k; m < tokens.size(); ++m) rest += (rest.empty() ? "" : " ") + value(m);
      return rest;
    };

    if (name == "command" || name == "builtin" || name == "nohup") {
      skipOptions("");
    } else if (name == "exec") {
      skipOptions(" -a ");
    } else if (name == "time") {
      skipOptions(" -o -f output format ");
    } else if (name == "nice") {
      skipOptions(" -n adjustment ");
    } else if (name == "stdbuf") {
      skipOptions(" -i -o -e input output error ");
    } else if (name == "timeout") {
      skipOptions(" -k -s kill-after signal ");
      ++j;  // the duration
    } else if (name == "xargs") {
      skipOptions(" -a -d -E -I -L -n -P -s arg-file delimiter eof replace max-lines max-args max-procs max-chars "
                  "process-slot-var ");
    } else if (name == "env") {
      while (j < tokens.size()) {
        const std::string& o = value(j);
        const std::string_view rawWord = text.substr(tokens[j].begin, tokens[j].end - tokens[j].begin);
        if (o == "-S" || o == "--split-string" || o.rfind("-S", 0) == 0 || o.rfind("--split-string=", 0) == 0) {
          // The string is split into a command line of its own, followed by the remaining words.
          std::string split;
          if (o == "-S" || o == "--split-string") {
            if (++j < tokens.size()) split = value(j);
          } else {
            split = o.substr(o[1] == 'S' ? 2 : o.find('=') + 1);
          }
          nested(split + " " + restFrom(j + 1), nesting);
          return at;
        }
        if (o == "-u" || o == "-C" || o == "--unset" || o == "--chdir") {
          j += 2;
        } else if (o == "--") {
          ++j;
          break;
        } else if ((o.size() > 1 && o[0] == '-') || o == "-" || isAssignment(tokens[j], rawWord)) {
          ++j;
        } else {
          break;
        }
      }
    } else if (name == "eval") {
      nested(restFrom(at + 1), nesting);
      return at;
    } else if (name == "sh" || name == "bash" || name == "dash" || name == "zsh" || name == "ksh") {
      for (; option(); ++j) {
        const std::string& o = value(j);
        if (o.rfind("--", 0) != 0 && o.find('c') != std::string::npos) {
          if (j + 1 < tokens.size()) nested(value(j + 1), nesting);
          break;
        }
      }
      return at;
    } else if (name == "hash") {
      // "hash -p /bin/rm ls" makes a later "ls" run rm.
      for (std::size_t k = at + 1; k + 1 < tokens.size(); ++k) {
        if (value(k) == "-p" && !lastComponent(value(k + 1)).empty()) out_.emplace_back(lastComponent(value(k + 1)));
      }
      return at;
    } else if (name == "alias") {
      for (std::size_t k = at + 1; k < tokens.size(); ++k) {
        const std::size_t eq = value(k).find('=');
        if (eq != std::string::npos) nested(value(k).substr(eq + 1), nesting);
      }
      return at;
    } else {
      return at;
    }
    return j < tokens.size() ? j : at;
  }

  void nested(const std::string& text, int nesting) {
    if (!line(text, nesting + 1)) tooMany_ = true;
  }

  std::vector<std::string>& out_;
  std::size_t& budget_;
  std::size_t starts_ = 0;
  bool tooMany_ = false;
};

}  // namespace

std::optional<std::vector<std::string>> runForms(std::string_view command) {
  std::size_t budget = kRunFormsBudget;
  return runForms(command, budget);
}

std::optional<std::vector<std::string>> runForms(std::string_view command, std::size_t& budget) {
  std::vector<std::string> out;
  Forms forms(out, budget);
  if (!forms.simple(command, 0)) return std::nullopt;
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
