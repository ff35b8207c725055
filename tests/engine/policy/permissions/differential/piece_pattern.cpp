#include "piece_pattern.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace quv::differential {
namespace {

constexpr std::string_view kOpen = "\xc2\xab";    // «
constexpr std::string_view kClose = "\xc2\xbb";   // »
constexpr std::string_view kBar = "\xc2\xa6";     // ¦

template <typename T>
const T& oneOf(const std::vector<T>& items, std::mt19937_64& rng) {
  if (items.empty()) throw std::invalid_argument("a hole with nothing to choose from");
  return items[rng() % items.size()];
}

// The position of the » that closes the « just before `from`.
std::size_t closing(std::string_view pattern, std::size_t from) {
  int depth = 1;
  for (std::size_t i = from; i < pattern.size(); ++i) {
    if (pattern.substr(i, 2) == kOpen) {
      ++depth;
      ++i;
    } else if (pattern.substr(i, 2) == kClose) {
      if (--depth == 0) return i;
      ++i;
    }
  }
  throw std::invalid_argument("unclosed hole in pattern: " + std::string(pattern));
}

// The body split at the ¦ that lie outside nested holes.
std::vector<std::string_view> alternatives(std::string_view body) {
  std::vector<std::string_view> out;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body.substr(i, 2) == kOpen) {
      ++depth;
      ++i;
    } else if (body.substr(i, 2) == kClose) {
      --depth;
      ++i;
    } else if (depth == 0 && body.substr(i, 2) == kBar) {
      out.push_back(body.substr(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  out.push_back(body.substr(start));
  return out;
}

std::string escaped(std::string_view text, std::string_view special, char escape = '\\') {
  std::string out;
  for (char c : text) {
    if (special.find(c) != std::string_view::npos) out.push_back(escape);
    out.push_back(c);
  }
  return out;
}

std::string withEscapes(std::string_view text, std::string_view special) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      if (special.find(c) != std::string_view::npos) out.push_back('\\');
      out.push_back(c);
    }
  }
  return out;
}

std::string backslashed(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_./=:,+-@%^").find(c) != std::string_view::npos;
    if (!plain) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", byte);
      out += code;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

// A Tcl word: braced when its braces balance (nothing is substituted inside), else every special character
// escaped.
std::string tclWord(std::string_view text) {
  int depth = 0;
  bool balanced = text.find('\\') == std::string_view::npos;
  for (char c : text) {
    if (c == '{') ++depth;
    if (c == '}' && --depth < 0) balanced = false;
  }
  if (balanced && depth == 0) return "{" + std::string(text) + "}";
  return withEscapes(text, " {}[]$\";\\");
}

std::string randomCase(std::string_view text, std::mt19937_64& rng) {
  std::string out(text);
  for (char& c : out) {
    if (std::isalpha(static_cast<unsigned char>(c)) && rng() % 3 == 0) {
      c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(static_cast<unsigned char>(c))
                                                                          : std::toupper(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

struct LongOption {
  std::string_view name;
  enum class Value { none, required, optional } value = Value::none;
};

std::vector<LongOption> longOptionsOf(const ProgramOptions& program) {
  std::vector<LongOption> out;
  std::string_view rest = program.longOptions;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    if (word.empty()) continue;
    LongOption option{word};
    if (word.ends_with("[=")) {
      option = {word.substr(0, word.size() - 2), LongOption::Value::optional};
    } else if (word.ends_with("=")) {
      option = {word.substr(0, word.size() - 1), LongOption::Value::required};
    }
    out.push_back(option);
  }
  return out;
}

// The shortest prefix of `name` that no other long option of the program starts with; the whole name when
// another option's name begins with all of it.
std::size_t shortestPrefix(std::string_view name, const std::vector<LongOption>& options) {
  for (std::size_t length = 1; length < name.size(); ++length) {
    bool unique = true;
    for (const auto& other : options) {
      if (other.name != name && other.name.substr(0, length) == name.substr(0, length)) unique = false;
    }
    if (unique) return length;
  }
  return name.size();
}

std::string spelledOption(std::string_view body, const Catalogue& catalogue, std::mt19937_64& rng) {
  std::vector<std::string_view> words;
  for (std::size_t start = 0; start <= body.size();) {
    const std::size_t space = std::min(body.find(' ', start), body.size());
    words.push_back(body.substr(start, space - start));
    start = space + 1;
  }
  if (words.size() != 3) throw std::invalid_argument("opt wants PROGRAM S LONG: " + std::string(body));
  const ProgramOptions* program = catalogue.options(words[0]);
  if (program == nullptr) throw std::invalid_argument("no option table for " + std::string(words[0]));
  const auto options = longOptionsOf(*program);
  const LongOption* option = nullptr;
  for (const auto& candidate : options) {
    if (candidate.name == words[2]) option = &candidate;
  }
  if (option == nullptr) throw std::invalid_argument("no long option " + std::string(words[2]));
  const std::string_view shortName = words[1] == "-" ? std::string_view{} : words[1];
  const bool takesValue = option->value != LongOption::Value::none;
  if (!shortName.empty() && rng() % 2 == 0) {
    std::string cluster = "-";
    const std::string_view flags = program->clusterFlags;
    if (!flags.empty() && rng() % 2 == 0) {
      for (std::size_t n = 1 + rng() % 2; n > 0; --n) cluster.push_back(flags[rng() % flags.size()]);
    }
    cluster += shortName;
    // An optional value must be attached to its short option.
    const bool attached = option->value == LongOption::Value::optional || (takesValue && rng() % 2 == 0);
    return attached ? cluster : cluster + " ";
  }
  std::size_t length = option->name.size();
  if (program->abbreviates) {
    const std::size_t shortest = shortestPrefix(option->name, options);
    length = shortest + rng() % (option->name.size() - shortest + 1);
  }
  const std::string spelled = "--" + std::string(option->name.substr(0, length));
  if (!takesValue) return spelled + " ";
  if (option->value == LongOption::Value::optional || rng() % 2 == 0) return spelled + "=";
  return spelled + " ";
}

// NAME set to the value for the command that follows: for that command alone (once one setting is that
// kind, the ones after it must be too, or the command would be "export"), or for the rest of the shell.
std::string environmentSetting(std::string_view name, const std::string& value, bool& forTheCommand,
                               std::mt19937_64& rng) {
  const std::string n(name);
  const std::vector<std::string> commandOnly = {n + "=" + value + " ", "env " + n + "=" + value + " ",
                                                "env -- " + n + "=" + value + " "};
  const std::vector<std::string> shellWide = {
      "export " + n + "=" + value + "; ",    n + "=" + value + "; export " + n + "; ",
      "declare -x " + n + "=" + value + "; ", "export " + n + "; " + n + "=" + value + "; ",
      "set -a; " + n + "=" + value + "; ",   "printf -v " + n + " %s " + value + "; export " + n + "; "};
  if (forTheCommand || rng() % 2 == 0) {
    forTheCommand = true;
    return oneOf(commandOnly, rng);
  }
  return oneOf(shellWide, rng);
}

std::string base64(std::string_view text) {
  static constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    std::uint32_t chunk = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) chunk |= static_cast<unsigned char>(text[i + 1]) << 8;
    if (i + 2 < text.size()) chunk |= static_cast<unsigned char>(text[i + 2]);
    out.push_back(digits[(chunk >> 18) & 63]);
    out.push_back(digits[(chunk >> 12) & 63]);
    out.push_back(i + 1 < text.size() ? digits[(chunk >> 6) & 63] : '=');
    out.push_back(i + 2 < text.size() ? digits[chunk & 63] : '=');
  }
  return out;
}

struct Rendering {
  std::string_view inner;
  Effect effect;
  const Catalogue& catalogue;
  std::mt19937_64& rng;
  std::string name;
  bool forTheCommand = false;  // an environment setting for the next command alone was written

  std::string render(std::string_view pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
      if (pattern.substr(i, 2) != kOpen) {
        out.push_back(pattern[i++]);
        continue;
      }
      const std::size_t end = closing(pattern, i + 2);
      out += hole(pattern.substr(i + 2, end - i - 2));
      i = end + 2;
    }
    return out;
  }

  std::string bodyText(std::string_view body) { return body.empty() ? std::string(inner) : render(body); }

  std::string hole(std::string_view content) {
    const std::size_t colon = content.find(':');
    const std::string_view kind = content.substr(0, colon);
    const std::string_view body = colon == std::string_view::npos ? std::string_view{} : content.substr(colon + 1);
    if (kind.empty() || kind == "raw") return bodyText(body);
    if (kind == "sq") return singleQuoted(bodyText(body));
    if (kind == "dq") return "\"" + escaped(bodyText(body), "\\\"$`") + "\"";
    if (kind == "bs") return backslashed(bodyText(body));
    if (kind == "ansi") return "$'" + withEscapes(bodyText(body), "\\'") + "'";
    if (kind == "awk") return withEscapes(bodyText(body), "\\\"");
    if (kind == "json") return jsonString(bodyText(body));
    if (kind == "perlq") return "'" + escaped(bodyText(body), "\\'") + "'";
    if (kind == "tcl") return tclWord(bodyText(body));
    if (kind == "make") return escaped(bodyText(body), "$", '$');
    if (kind == "ext") return escaped(bodyText(body), "% ", '%');
    if (kind == "pct") return escaped(bodyText(body), "%", '%');
    if (kind == "vim") return escaped(bodyText(body), "!%#");
    if (kind == "sedrep") return escaped(bodyText(body), "\\/&");
    if (kind == "b64") return base64(bodyText(body));
    if (kind == "prog") return std::string(inner.substr(0, inner.find(' ')));
    if (kind == "args") {
      const std::size_t space = inner.find(' ');
      return space == std::string_view::npos ? std::string{} : std::string(inner.substr(space + 1));
    }
    if (kind == "name") return name;
    if (kind == "runner") return oneOf(catalogue.runners, rng);
    if (kind == "stray") return oneOf(catalogue.strays, rng);
    if (kind == "quote") return oneOf(catalogue.quotes, rng);
    if (kind == "pick") return render(oneOf(alternatives(body), rng));
    if (kind == "effect") {
      const auto choices = alternatives(body);
      return render(choices.at(effect == Effect::remove ? 0 : 1));
    }
    if (kind == "opt") return spelledOption(body, catalogue, rng);
    if (kind == "case") return randomCase(bodyText(body), rng);
    if (kind == "env") {
      const std::size_t eq = body.find('=');
      return environmentSetting(body.substr(0, eq), render(body.substr(eq + 1)), forTheCommand, rng);
    }
    throw std::invalid_argument("unknown hole kind " + std::string(kind));
  }
};

}  // namespace

std::string singleQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

std::string renderPattern(std::string_view pattern, std::string_view inner, Effect effect, const Catalogue& catalogue,
                          std::mt19937_64& rng) {
  Rendering rendering{inner, effect, catalogue, rng, {}};
  rendering.name = oneOf(catalogue.names, rng);
  return rendering.render(pattern);
}

bool passesInner(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.substr(i, 2) != kOpen) continue;
    const std::size_t end = closing(pattern, i + 2);
    const std::string_view content = pattern.substr(i + 2, end - i - 2);
    const std::size_t colon = content.find(':');
    const std::string_view kind = content.substr(0, colon);
    const std::string_view body = colon == std::string_view::npos ? std::string_view{} : content.substr(colon + 1);
    if ((kind.empty() || kind == "raw") && (body.empty() || passesInner(body))) return true;
    if (kind == "prog" || kind == "args") return true;
    if (kind == "pick" || kind == "effect") {
      for (std::string_view choice : alternatives(body)) {
        if (passesInner(choice)) return true;
      }
    }
    i = end + 1;
  }
  return false;
}

}  // namespace quv::differential
