#include "engine/workflow/gitlab/gitlab_mask.h"

#include <array>
#include <memory>
#include <optional>

#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_mask_patterns.h"
#include "engine/workflow/gitlab/gitlab_texts.h"
#include "engine/workflow/gitlab/mask_passes.h"

namespace quv::workflow::gitlab {
namespace {

using mask_passes::Pass;

std::shared_ptr<const Regex> compile(std::string_view pattern, bool caseInsensitive) {
  return Regex::compile(pattern, RegexOptions{.caseInsensitive = caseInsensitive}).value();
}

bool holds(std::string_view piece, std::string_view part) { return piece.find(part) != std::string_view::npos; }

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// What each credential word begins with or holds (private-token and session-token hold token, the AWS
// secret's name secret, api-key api). Ignoring case, letters outside ASCII can stand for ASCII ones (the
// Kelvin sign for k, long s and sharp s for s), so a piece with any of them may hold one.
constexpr std::array<std::string_view, 9> credentialWords = {"bearer", "basic",         "token",  "password", "passwd",
                                                             "secret", "authorization", "cookie", "api"};

bool mayHoldCredential(std::string_view piece) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (static_cast<unsigned char>(piece[i]) >= 0x80) return true;
    const char first = asciiLower(piece[i]);
    for (const std::string_view word : credentialWords) {
      if (word.front() != first || piece.size() - i < word.size()) continue;
      bool same = true;
      for (std::size_t k = 1; same && k < word.size(); ++k) same = asciiLower(piece[i + k]) == word[k];
      if (same) return true;
    }
  }
  return false;
}

// A host name ends in a dot and two letters; ignoring case, two letters outside ASCII (the Kelvin sign,
// long s) count as well.
bool mayHoldHost(std::string_view piece) {
  for (std::size_t at = piece.find('.'); at != std::string_view::npos && at + 1 < piece.size();
       at = piece.find('.', at + 1)) {
    const char next = piece[at + 1];
    if (isAsciiLetter(next) || static_cast<unsigned char>(next) >= 0x80) return true;
  }
  return false;
}

std::size_t dots(std::string_view piece) {
  std::size_t count = 0;
  for (const char c : piece) count += c == '.';
  return count;
}

// The passes, compiled once; each with the test of the pieces its matches may start in.
struct Passes {
  Pass url{compile(mask_patterns::url, true), [](std::string_view p) { return holds(p, "://"); }};
  Pass ipv6{compile(mask_patterns::ipv6, true), [](std::string_view p) { return holds(p, "["); }};
  Pass ipv4{compile(mask_patterns::ipv4, true), [](std::string_view p) { return dots(p) >= 3; }};
  // A match reaches at most four pieces, "token", ":", "Bearer", "abc", or a quoted value's line.
  Pass credential{compile(mask_patterns::credential, true), mayHoldCredential, 4, 3,
                  4 * mask_patterns::quotedValueMax + 2};
  // A token's body may begin on the next line.
  Pass token{compile(mask_patterns::token, false), [](std::string_view p) { return holds(p, "gl") || holds(p, "GL"); },
             2};
  Pass awsKeyID{compile(mask_patterns::awsKeyID, false),
                [](std::string_view p) { return holds(p, "AKIA") || holds(p, "ASIA"); }};
  Pass host{compile(mask_patterns::host, true), mayHoldHost};

  static const Passes& shared() {
    static const Passes passes;
    return passes;
  }
};

std::optional<std::string> replacedBy(const Pass& pass, std::string_view text, std::string_view mark) {
  return mask_passes::replaced(pass, text, [mark](std::string& out, std::string_view, const RegexMatch&) {
    out.append(mark);
  });
}

bool isLongRunCharacter(char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '-'; }

// The matches of mask_patterns::longRun are exactly the longest runs of ASCII letters, digits, "_" and "-"
// that are 24 or more long, so one plain scan finds them. They never overlap, so one pass from the first to the last
// gives what replacing from the last to the first does.
std::string longRunsHidden(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (!isLongRunCharacter(text[at])) {
      out.push_back(text[at++]);
      continue;
    }
    const std::size_t begin = at;
    bool digit = false;
    bool letter = false;
    for (; at < text.size() && isLongRunCharacter(text[at]); ++at) {
      digit = digit || isAsciiDigit(text[at]);
      letter = letter || isAsciiLetter(text[at]);
    }
    if (at - begin >= 24 && digit && letter) {
      out.append(texts::hiddenMark);
    } else {
      out.append(text.substr(begin, at - begin));
    }
  }
  return out;
}

std::optional<std::string> secretsHidden(std::string_view text) {
  const Passes& p = Passes::shared();
  auto step = replacedBy(p.url, text, texts::addressMark);
  if (step) step = replacedBy(p.ipv6, *step, texts::addressMark);
  if (step) step = replacedBy(p.ipv4, *step, texts::addressMark);
  // Tokens before the credentials' values: a value that is a token with its body on the next line goes
  // whole, not its first line alone.
  if (step) step = replacedBy(p.token, *step, texts::hiddenMark);
  if (step) {
    step = mask_passes::replaced(p.credential, *step, [](std::string& out, std::string_view all, const RegexMatch& m) {
      const std::size_t kept = m.groups[2]->second;
      out.append(all.substr(m.begin, kept - m.begin));
      out.append(texts::hiddenMark);
    });
  }
  if (step) step = replacedBy(p.awsKeyID, *step, texts::hiddenMark);
  if (step) step = longRunsHidden(*step);
  return step;
}

std::optional<std::string> hostsHidden(std::optional<std::string> text) {
  if (!text) return text;
  return replacedBy(Passes::shared().host, *text, texts::addressMark);
}

// Whether the well-formed text holds a character that shows nothing (a zero-width space or joiner, a soft
// hyphen, …), which could split a secret so that no pattern sees it whole.
bool holdsInvisible(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const text::ScalarAt scalar = text::scalarAt(text, at);
    if (text::isDefaultIgnorable(scalar.scalar)) return true;
    at += scalar.length;
  }
  return false;
}

std::string withoutInvisible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const text::ScalarAt scalar = text::scalarAt(text, at);
    if (!text::isDefaultIgnorable(scalar.scalar)) out.append(text.substr(at, scalar.length));
    at += scalar.length;
  }
  return out;
}

// The text as well-formed UTF-8 without the characters that show nothing, copied only when it is not so
// already: the patterns see what a reader sees, and so does the masked text.
struct WellFormed {
  std::string repaired;
  std::string_view text;
  explicit WellFormed(std::string_view bytes) : text(bytes) {
    if (!text::isValidUTF8(bytes)) {
      repaired = text::repairUTF8(bytes);
      text = repaired;
    }
    if (holdsInvisible(text)) {
      repaired = withoutInvisible(text);
      text = repaired;
    }
  }
};

// The pieces between runs of white space (Unicode White_Space), joined by single spaces.
std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    bool space = false;
    if (byte < 0x80) {
      space = byte == ' ' || (byte >= '\t' && byte <= '\r');  // the ASCII White_Space characters
    } else {
      const text::ScalarAt scalar = text::scalarAt(text, at);
      length = scalar.length;
      space = text::isWhiteSpace(scalar.scalar);
    }
    if (space) {
      pendingSpace = !out.empty();
    } else {
      if (pendingSpace) out.push_back(' ');
      pendingSpace = false;
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

constexpr std::size_t kSummaryCharacters = 160;

}  // namespace

std::string maskSecrets(std::string_view text) {
  const WellFormed input(text);
  return secretsHidden(input.text).value_or(std::string(texts::hiddenMark));
}

std::string maskLong(std::string_view text) {
  const WellFormed input(text);
  return longRunsHidden(input.text);
}

std::string mask(std::string_view text) {
  const WellFormed input(text);
  return hostsHidden(secretsHidden(input.text)).value_or(std::string(texts::hiddenMark));
}

std::string summary(std::string_view text) {
  const WellFormed input(text);
  // A token whose body went on the next line is put together again before the lines are joined.
  const auto rejoined = mask_passes::replaced(
      Passes::shared().token, input.text, [](std::string& out, std::string_view all, const RegexMatch& m) {
        const auto& lineBreak = m.groups[1];
        if (!lineBreak) {
          out.append(all.substr(m.begin, m.end - m.begin));
          return;
        }
        out.append(all.substr(m.begin, lineBreak->first - m.begin));
        out.append(all.substr(lineBreak->second, m.end - lineBreak->second));
      });
  const std::string line = oneLine(rejoined.value_or(std::string(texts::hiddenMark)));
  const std::string masked = hostsHidden(secretsHidden(line)).value_or(std::string(texts::hiddenMark));
  if (masked.empty()) return std::string(texts::noOutput);
  return text::ellipsized(masked, kSummaryCharacters);
}

std::string maskPath(std::string_view text) {
  bool plain = !text.empty();
  for (const char c : text) {
    plain = plain && (isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '_' || c == '/' || c == '-');
  }
  if (plain) {
    auto token = Passes::shared().token.pattern->matchesAnywhere(text);
    plain = token && !*token;
  }
  std::size_t piece = 0;
  for (std::size_t i = 0; plain && i < text.size(); ++i) {
    const char c = text[i];
    piece = (c == '-' || c == '_' || c == '.' || c == '/') ? 0 : piece + 1;
    plain = piece < 24;
  }
  return plain ? std::string(text) : maskSecrets(text);
}

}  // namespace quv::workflow::gitlab
