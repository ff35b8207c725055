#include "engine/policy/permissions/bash_tokens.h"

#include "engine/policy/permissions/bash_command.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quv::bash_command {
namespace {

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

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isMeta(char c) { return c == '<' || c == '>' || c == '&' || c == '|' || c == ';' || c == '(' || c == ')'; }

// The position after the ")" that closes the "(" at `open`, counting parentheses outside quotes; the end
// of the text when none does.
std::size_t pastClosing(std::string_view s, std::size_t open) {
  int depth = 0;
  std::size_t end = s.size();
  const std::string_view rest = s.substr(open);
  anyUnquoted(rest, [&](std::size_t i, bool inDouble) {
    if (inDouble) return false;
    if (rest[i] == '(') ++depth;
    if (rest[i] != ')' || --depth != 0) return false;
    end = open + i + 1;
    return true;
  });
  return end;
}

// The position after the backtick that closes the one at `open`.
std::size_t pastBacktick(std::string_view s, std::size_t open) {
  std::size_t i = open + 1;
  while (i < s.size() && s[i] != '`') i += s[i] == '\\' ? 2 : 1;
  return std::min(i + 1, s.size());
}

// The position after the "}" that closes "${" at `open`.
std::size_t pastBrace(std::string_view s, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '{') {
      ++depth;
    } else if (s[i] == '}' && --depth == 0) {
      return i + 1;
    }
  }
  return s.size();
}

// The operator at `i`: the longest of bash's operators that begins there.
std::size_t operatorLength(std::string_view s, std::size_t i) {
  static constexpr std::string_view kOperators[] = {";;&", "<<<", "<<-", "&>>", ";;", ";&", "<<", "<&", "<>",
                                                    ">>",  ">&",  ">|",  "&>",  "&&", "||", "|&", "<",  ">",
                                                    "&",   "|",   ";",   "(",   ")"};
  for (std::string_view op : kOperators) {
    if (s.substr(i, op.size()) == op) return op.size();
  }
  return 1;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "{name}" before a redirection names the file descriptor bash allocates.
bool isDescriptorName(std::string_view s) {
  if (s.size() < 3 || s.front() != '{' || s.back() != '}') return false;
  return std::all_of(s.begin() + 1, s.end() - 1, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

bool Token::redirection() const {
  if (!op) return false;
  std::size_t i = 0;
  if (!value.empty() && value.front() == '{') i = value.find('}') + 1;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') ++i;
  if (i < value.size() && value[i] == '&' && i + 1 < value.size() && value[i + 1] == '>') return true;
  return i < value.size() && (value[i] == '<' || value[i] == '>');
}

std::vector<Token> lex(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i >= s.size()) break;
    Token t;
    t.begin = i;
    if (isMeta(s[i]) && !((s[i] == '<' || s[i] == '>') && i + 1 < s.size() && s[i + 1] == '(')) {
      const std::size_t length = operatorLength(s, i);
      t.value = std::string(s.substr(i, length));
      t.op = true;
      i += length;
      t.end = i;
      out.push_back(std::move(t));
      continue;
    }
    // Unquoted braces seen in this word, for telling a brace list from a lone "{" or "{}".
    std::size_t braceOpen = std::string_view::npos;
    bool braceList = false;
    while (i < s.size() && !isBlank(s[i])) {
      const char c = s[i];
      const char next = i + 1 < s.size() ? s[i + 1] : '\0';
      if ((c == '<' || c == '>') && next == '(') {
        // A process substitution stands for a file name bash makes up.
        const std::size_t stop = pastClosing(s, i + 1);
        t.value.append(s.substr(i, stop - i));
        t.literal = false;
        t.substitution = true;
        i = stop;
      } else if (c == '(' && !t.quoted && t.value.size() > 1 && t.value.back() == '=' &&
                 t.value.find_first_of("=") == t.value.size() - 1) {
        // An array assignment "name=(…)" is one word.
        const std::size_t stop = pastClosing(s, i);
        t.value.append(s.substr(i, stop - i));
        i = stop;
      } else if (isMeta(c)) {
        // An operator ends the word; digits or "{name}" right before a redirection belong to it.
        if ((c == '<' || c == '>') && !t.quoted && (allDigits(t.value) || isDescriptorName(t.value))) {
          const std::size_t length = operatorLength(s, i);
          t.value += std::string(s.substr(i, length));
          t.op = true;
          i += length;
        }
        break;
      } else if (c == '\\') {
        if (i + 1 < s.size() && s[i + 1] != '\n') t.value += s[i + 1];
        i += 2;
        t.quoted = true;
      } else if (c == '\'') {
        const std::size_t close = s.find('\'', i + 1);
        const std::size_t stop = close == std::string_view::npos ? s.size() : close;
        t.value.append(s.substr(i + 1, stop - i - 1));
        i = stop + 1;
        t.quoted = true;
      } else if (c == '$' && next == '\'') {
        i = readANSIQuoted(s, i + 2, t.value) + 1;
        t.quoted = true;
      } else if (c == '"' || (c == '$' && next == '"')) {
        i += c == '$' ? 2 : 1;
        while (i < s.size() && s[i] != '"') {
          if (s[i] == '\\' && i + 1 < s.size() && std::string_view("$`\"\\\n").find(s[i + 1]) != std::string_view::npos) {
            if (s[i + 1] != '\n') t.value += s[i + 1];
            i += 2;
          } else if (s[i] == '`') {
            const std::size_t stop = pastBacktick(s, i);
            t.value.append(s.substr(i, stop - i));
            t.literal = false;
            i = stop;
          } else if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '(') {
            const std::size_t stop = pastClosing(s, i + 1);
            t.value.append(s.substr(i, stop - i));
            t.literal = false;
            i = stop;
          } else {
            if (s[i] == '$' && i + 1 < s.size() && s[i + 1] != '"') t.literal = false;
            t.value += s[i++];
          }
        }
        ++i;
        t.quoted = true;
      } else if (c == '`') {
        const std::size_t stop = pastBacktick(s, i);
        t.value.append(s.substr(i, stop - i));
        t.literal = false;
        i = stop;
      } else if (c == '$' && next == '(') {
        const std::size_t stop = pastClosing(s, i + 1);
        t.value.append(s.substr(i, stop - i));
        t.literal = false;
        i = stop;
      } else if (c == '$' && next == '{') {
        const std::size_t stop = pastBrace(s, i + 1);
        t.value.append(s.substr(i, stop - i));
        t.literal = false;
        i = stop;
      } else if (std::string_view("@!+*?").find(c) != std::string_view::npos && next == '(') {
        // An extended glob pattern.
        const std::size_t stop = pastClosing(s, i + 1);
        t.value.append(s.substr(i, stop - i));
        t.literal = false;
        i = stop;
      } else {
        if (c == '$' && i + 1 < s.size() && !isBlank(next)) t.literal = false;
        if (c == '*' || c == '?' || c == '[') t.literal = false;
        if (c == '{') braceOpen = t.value.size();
        if (braceOpen != std::string_view::npos && (c == ',' || (c == '.' && next == '.'))) braceList = true;
        if (c == '}' && braceList) t.literal = false;
        t.value += c;
        ++i;
      }
    }
    t.end = std::min(i, s.size());
    if (t.end > t.begin) out.push_back(std::move(t));
  }
  return out;
}

}  // namespace quv::bash_command
