#include "engine/tools/sleep_recognizer.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace quv::bash_wait {

namespace {

constexpr std::size_t npos = std::string::npos;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isWordByte(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// The end of the text or a byte that is not an ASCII letter, digit or underscore.
bool boundaryAt(const std::string& b, std::size_t i) { return i >= b.size() || !isWordByte(b[i]); }

bool hasPrefix(const std::string& b, std::size_t i, std::string_view word) {
  return i <= b.size() && b.size() - i >= word.size() && std::string_view(b).substr(i, word.size()) == word;
}

struct Heredoc {
  std::string word;
  bool strip = false;
};

// Counts, from the start of the current line up to a position, the "((" and "))" met (non-overlapping,
// left to right), moving only forwards: the walk asks at ever later positions over bytes it has passed.
class ArithmeticScan {
 public:
  // Whether a "<<" at `at` stands inside arithmetic: more "((" than "))" before it on its line.
  bool inside(const std::string& b, std::size_t at) {
    while (pos_ < at) {
      if (b[pos_] == '\n') {
        opens_ = closes_ = 0;
        ++pos_;
      } else if (pos_ + 1 < at && b[pos_] == '(' && b[pos_ + 1] == '(') {
        ++opens_;
        pos_ += 2;
      } else if (pos_ + 1 < at && b[pos_] == ')' && b[pos_ + 1] == ')') {
        ++closes_;
        pos_ += 2;
      } else {
        ++pos_;
      }
    }
    return opens_ > closes_;
  }

 private:
  std::size_t pos_ = 0;
  std::size_t opens_ = 0;
  std::size_t closes_ = 0;
};

// A here-document starting at the "<<" at `at`: its delimiter word and strip flag, and where the word ends.
std::optional<std::pair<Heredoc, std::size_t>> heredocAt(const std::string& b, std::size_t at, ArithmeticScan& arithmetic) {
  if (arithmetic.inside(b, at)) return std::nullopt;

  const std::size_t n = b.size();
  std::size_t j = at + 2;
  Heredoc doc;
  if (j < n && b[j] == '-') {
    doc.strip = true;
    ++j;
  }
  while (j < n && isBlank(b[j])) ++j;
  char quote = 0;
  while (j < n) {
    const char c = b[j];
    if (quote) {
      if (c == quote) quote = 0;
      else doc.word += c;
      ++j;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>' || c == '(' ||
        c == ')') {
      break;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      ++j;
    } else if (c == '\\' && j + 1 < n) {
      doc.word += b[j + 1];
      j += 2;
    } else {
      doc.word += c;
      ++j;
    }
  }
  if (quote) return std::nullopt;
  if (doc.word.empty() || !(isLetter(doc.word[0]) || doc.word[0] == '_')) return std::nullopt;
  for (char c : doc.word) {
    if (!isWordByte(c)) return std::nullopt;
  }
  return std::pair{std::move(doc), j};
}

// Blanks the body lines of the pending here-documents from `pos` on; returns where the text goes on.
std::size_t blankBodies(std::string& b, const std::vector<Heredoc>& docs, std::size_t pos) {
  const std::size_t n = b.size();
  for (const Heredoc& doc : docs) {
    while (true) {
      if (pos >= n) return n;
      std::size_t end = b.find('\n', pos);
      if (end == npos) end = n;
      std::string_view line(b.data() + pos, end - pos);
      if (doc.strip) {
        while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
      }
      const std::size_t next = end < n ? end + 1 : n;
      if (line == doc.word) {
        pos = next;
        break;
      }
      for (std::size_t k = pos; k < end; ++k) b[k] = ' ';
      pos = next;
    }
  }
  return pos;
}

// A copy of the command with quoted text, escaped characters and here-document bodies blanked.
std::string blankQuotes(std::string_view command) {
  std::string b(command);
  const std::size_t n = b.size();
  std::vector<Heredoc> pending;
  ArithmeticScan arithmetic;
  char quote = 0;
  std::size_t i = 0;
  while (i < n) {
    const char c = b[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
        ++i;
      } else if (quote == '"' && c == '\\' && i + 1 < n) {
        b[i] = b[i + 1] = ' ';
        i += 2;
      } else {
        b[i++] = ' ';
      }
      continue;
    }
    if (c == '\\') {
      if (i + 1 < n) {
        b[i] = b[i + 1] = ' ';
        i += 2;
      } else {
        ++i;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      ++i;
    } else if (c == '\n' && !pending.empty()) {
      i = blankBodies(b, pending, i + 1);
      pending.clear();
    } else if (c == '<' && hasPrefix(b, i, "<<<")) {
      i += 3;
    } else if (c == '<' && hasPrefix(b, i, "<<")) {
      if (auto doc = heredocAt(b, i, arithmetic)) {
        pending.push_back(std::move(doc->first));
        i = doc->second;
      } else {
        i += 2;
      }
    } else {
      ++i;
    }
  }
  return b;
}

// Whether the "sleep" at `at` begins a command.
bool sleepStarts(const std::string& b, std::size_t at) {
  std::size_t j = at;
  while (j > 0 && isBlank(b[j - 1])) --j;
  if (j == 0) return true;
  const char c = b[j - 1];
  if (c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '{' || c == '}' || c == '\n') return true;
  if (j == at) return false;
  std::size_t start = j;
  while (start > 0 && isWordByte(b[start - 1])) --start;
  const std::string_view word(b.data() + start, j - start);
  return word == "do" || word == "then" || word == "else";
}

struct Argument {
  std::string text;
  std::size_t end = 0;
};

// The sleep's first argument when it is a number (with an optional unit) or "infinity".
std::optional<Argument> sleepArg(const std::string& b, std::size_t from) {
  const std::size_t n = b.size();
  std::size_t j = from;
  if (j >= n || !isBlank(b[j])) return std::nullopt;
  while (j < n && isBlank(b[j])) ++j;
  if (j >= n) return std::nullopt;
  if (hasPrefix(b, j, "infinity") && boundaryAt(b, j + 8)) return Argument{"infinity", j + 8};
  const std::size_t start = j;
  if (!isDigit(b[j])) return std::nullopt;
  while (j < n && isDigit(b[j])) ++j;
  const std::size_t integerEnd = j;
  bool fraction = false;
  if (j + 1 < n && b[j] == '.' && isDigit(b[j + 1])) {
    fraction = true;
    ++j;
    while (j < n && isDigit(b[j])) ++j;
  }
  if (j < n && (b[j] == 's' || b[j] == 'm' || b[j] == 'h' || b[j] == 'd')) ++j;
  if (boundaryAt(b, j)) return Argument{b.substr(start, j - start), j};
  if (fraction) return Argument{b.substr(start, integerEnd - start), integerEnd};
  return std::nullopt;
}

double seconds(std::string_view argument) {
  if (argument == "infinity") return std::numeric_limits<double>::infinity();
  double factor = 1;
  if (!argument.empty()) {
    switch (argument.back()) {
      case 's': factor = 1; argument.remove_suffix(1); break;
      case 'm': factor = 60; argument.remove_suffix(1); break;
      case 'h': factor = 3600; argument.remove_suffix(1); break;
      case 'd': factor = 86400; argument.remove_suffix(1); break;
      default: break;
    }
  }
  double value = 0;
  auto [end, ec] = std::from_chars(argument.data(), argument.data() + argument.size(), value);
  if (ec != std::errc() || end != argument.data() + argument.size()) return 0;
  return value * factor;
}

bool waitNext(const std::string& b, std::size_t from) {
  std::size_t j = from;
  while (j < b.size() && isBlank(b[j])) ++j;
  return hasPrefix(b, j, "wait") && boundaryAt(b, j + 4);
}

// What a forward scan from each position finds first: the command ends (a line feed, ")", ";", "|",
// "}" or "&&": no) or is sent to the background (an "&" that is not a redirection and not followed by
// "wait": yes). Entry i answers for a scan starting at i; the last entry (the end) says no.
std::vector<char> backgroundAfter(const std::string& b) {
  const std::size_t n = b.size();
  std::vector<char> bg(n + 1, 0);
  for (std::size_t j = n; j-- > 0;) {
    const char c = b[j];
    if (c == '\n' || c == ')' || c == ';' || c == '|' || c == '}') {
      bg[j] = 0;
    } else if (c != '&') {
      bg[j] = bg[j + 1];
    } else if ((j > 0 && (b[j - 1] == '<' || b[j - 1] == '>')) || (j + 1 < n && b[j + 1] == '>')) {
      bg[j] = bg[j + 1];  // a descriptor copy such as 2>&1, or &> redirecting both streams
    } else if (j + 1 < n && b[j + 1] == '&') {
      bg[j] = 0;
    } else {
      bg[j] = waitNext(b, j + 1) ? 0 : 1;
    }
  }
  return bg;
}

// For each position, whether a bracket group enclosing it (an opening "(" or "{" before it whose partner
// comes at or after it; both kinds nest alike) is sent to the background after its closing partner.
std::vector<char> groupInBackground(const std::string& b, const std::vector<char>& bg) {
  const std::size_t n = b.size();
  std::vector<std::size_t> partner(n, npos);
  std::vector<std::size_t> open;
  for (std::size_t j = 0; j < n; ++j) {
    if (b[j] == '(' || b[j] == '{') {
      open.push_back(j);
    } else if ((b[j] == ')' || b[j] == '}') && !open.empty()) {
      partner[open.back()] = j;
      open.pop_back();
    }
  }
  std::vector<char> enclosed(n, 0);
  std::vector<char> stack;  // per open group: it or a group around it goes to the background
  for (std::size_t j = 0; j < n; ++j) {
    enclosed[j] = stack.empty() ? 0 : stack.back();
    if (b[j] == '(' || b[j] == '{') {
      const bool own = partner[j] != npos && bg[partner[j] + 1];
      stack.push_back(static_cast<char>(own || (!stack.empty() && stack.back())));
    } else if ((b[j] == ')' || b[j] == '}') && !stack.empty()) {
      stack.pop_back();
    }
  }
  return enclosed;
}

}  // namespace

std::optional<std::string> fixedSleep(std::string_view command) {
  const std::string b = blankQuotes(command);
  std::vector<char> bg;
  std::vector<char> enclosed;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = b.find("sleep", from);
    if (at == npos) return std::nullopt;
    from = at + 5;
    if (!sleepStarts(b, at)) continue;
    auto argument = sleepArg(b, at + 5);
    if (!argument) continue;
    if (seconds(argument->text) < sleepLimit) {
      from = argument->end;
      continue;
    }
    if (bg.empty()) {
      bg = backgroundAfter(b);
      enclosed = groupInBackground(b, bg);
    }
    if (bg[argument->end] || enclosed[at]) {
      from = argument->end;
      continue;
    }
    return std::move(argument->text);
  }
}

std::string refusal(std::string_view argument) {
  return "refused a fixed wait (sleep " + std::string(argument) +
         "): it takes the whole time even when the work is done early. Re-run a check with until (a regular "
         "expression for its output) and interval_s instead: it stops as soon as the output matches. A sleep under "
         "10s or one sent to the background (&) runs as usual";
}

}  // namespace quv::bash_wait
