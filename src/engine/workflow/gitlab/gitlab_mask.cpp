#include "engine/workflow/gitlab/gitlab_mask.h"

#include <memory>
#include <optional>

#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_texts.h"

namespace quv::workflow::gitlab {
namespace {

// The patterns, compiled once. Matching ignores letter case except for the token and long-run patterns.
struct Patterns {
  std::shared_ptr<const Regex> url;
  std::shared_ptr<const Regex> ipv6;
  std::shared_ptr<const Regex> ipv4;
  std::shared_ptr<const Regex> credential;
  std::shared_ptr<const Regex> token;
  std::shared_ptr<const Regex> longRun;
  std::shared_ptr<const Regex> host;

  static const Patterns& shared() {
    static const Patterns patterns;
    return patterns;
  }

 private:
  Patterns()
      : url(compile(R"(\b[a-z][a-z0-9+.-]*://[^\s"'<>]+)", true)),
        ipv6(compile(R"(\[[0-9a-fA-F:]+\](?::\d+)?)", true)),
        ipv4(compile(R"(\b(?:\d{1,3}\.){3}\d{1,3}(?::\d+)?\b)", true)),
        // Group 1 the credential word, group 2 its separator; the value is a scheme word with the run after
        // it, else one run.
        credential(compile(R"(\b(bearer|basic|token|private-token|password|passwd|secret|authorization|cookie))"
                           R"((\s*[:=]\s*|\s+)(?:(?:bearer|basic|token)\s+\S+|\S+))",
                           true)),
        token(compile(R"(\bgl[a-z]{2,4}-[A-Za-z0-9_-]{8,})", false)),
        longRun(compile(R"([A-Za-z0-9_\-]{24,})", false)),
        host(compile(R"(\b(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z]{2,}(?::\d+)?\b)", true)) {}

  static std::shared_ptr<const Regex> compile(std::string_view pattern, bool caseInsensitive) {
    return Regex::compile(pattern, RegexOptions{.caseInsensitive = caseInsensitive}).value();
  }
};

// Every non-overlapping match, left to right, replaced by what `replace` appends for it; nothing when the
// pattern could not finish.
template <typename Replace>
std::optional<std::string> replaced(const Regex& pattern, std::string_view text, Replace&& replace) {
  auto matches = pattern.findAll(text);
  if (!matches) return std::nullopt;
  if (matches->empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const RegexMatch& match : *matches) {
    out.append(text.substr(at, match.begin - at));
    replace(out, text, match);
    at = match.end;
  }
  out.append(text.substr(at));
  return out;
}

std::optional<std::string> replacedBy(const Regex& pattern, std::string_view text, std::string_view mark) {
  return replaced(pattern, text, [mark](std::string& out, std::string_view, const RegexMatch&) { out.append(mark); });
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::optional<std::string> longRunsHidden(std::string_view text) {
  // The runs never overlap, so one pass from the first to the last gives what replacing from the last
  // to the first does.
  return replaced(*Patterns::shared().longRun, text, [](std::string& out, std::string_view all, const RegexMatch& m) {
    const std::string_view run = all.substr(m.begin, m.end - m.begin);
    bool digit = false;
    bool letter = false;
    for (const char c : run) {
      digit = digit || isAsciiDigit(c);
      letter = letter || isAsciiLetter(c);
    }
    if (digit && letter) {
      out.append(texts::hiddenMark);
    } else {
      out.append(run);
    }
  });
}

std::optional<std::string> secretsHidden(std::string_view text) {
  const Patterns& p = Patterns::shared();
  auto step = replacedBy(*p.url, text, texts::addressMark);
  if (step) step = replacedBy(*p.ipv6, *step, texts::addressMark);
  if (step) step = replacedBy(*p.ipv4, *step, texts::addressMark);
  if (step) {
    step = replaced(*p.credential, *step, [](std::string& out, std::string_view all, const RegexMatch& m) {
      const std::size_t kept = m.groups[2]->second;
      out.append(all.substr(m.begin, kept - m.begin));
      out.append(texts::hiddenMark);
    });
  }
  if (step) step = replacedBy(*p.token, *step, texts::hiddenMark);
  if (step) step = longRunsHidden(*step);
  return step;
}

std::optional<std::string> hostsHidden(std::optional<std::string> text) {
  if (!text) return text;
  return replacedBy(*Patterns::shared().host, *text, texts::addressMark);
}

// The text as well-formed UTF-8, copied only when it is not.
struct WellFormed {
  std::string repaired;
  std::string_view text;
  explicit WellFormed(std::string_view bytes) : text(bytes) {
    if (!text::isValidUTF8(bytes)) {
      repaired = text::repairUTF8(bytes);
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
      space = text::isWhiteSpace(byte);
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
  return longRunsHidden(input.text).value_or(std::string(texts::hiddenMark));
}

std::string mask(std::string_view text) {
  const WellFormed input(text);
  return hostsHidden(secretsHidden(input.text)).value_or(std::string(texts::hiddenMark));
}

std::string summary(std::string_view text) {
  const WellFormed input(text);
  const std::string line = oneLine(input.text);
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
    auto token = Patterns::shared().token->matchesAnywhere(text);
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
