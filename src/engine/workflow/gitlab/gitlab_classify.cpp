/*
 * Turns the output of a failed command into a Failure with a code, a message and an HTTP status.
 * classify repairs the encoding, picks the text to show without warning lines, and lets
 * classifyText try an ordered list of patterns on it. The status is read separately from the full
 * output.
 */
#include "engine/workflow/gitlab/gitlab_classify.h"

#include <array>
#include <memory>
#include <utility>

#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/gitlab/gitlab_texts.h"

namespace quv::workflow::gitlab {
namespace {

// value() throws when a pattern does not compile, so a mistake in one surfaces at its first use.
std::shared_ptr<const Regex> compile(std::string_view pattern, bool caseInsensitive) {
  return Regex::compile(pattern, RegexOptions{.caseInsensitive = caseInsensitive}).value();
}

struct Rule {
  Code code;
  std::shared_ptr<const Regex> pattern;
  std::string_view prefix;
};

// The four rules in the order they are tried, compiled once; all ignore letter case.
const std::array<Rule, 4>& rules() {
  // The order matters because the first match wins. "host not found" also fits the last rule, but
  // the unreachable rule catches it earlier; a text with both 401 and 404 counts as not logged in.
  static const std::array<Rule, 4> shared = {{
      {Code::notLoggedIn,
       compile(R"(\b401\b|unauthori[sz]ed|auth login|not logged|no token|not authenticated|)"
               R"(authentication (?:failed|required)|invalid token|token (?:is )?(?:expired|revoked))",
               true),
       texts::notLoggedInPrefix},
      {Code::forbidden, compile(R"(\b403\b|forbidden)", true), texts::forbiddenPrefix},
      {Code::unreachable,
       compile(R"(no such host|host not found|could not resolve|name resolution|server misbehaving|)"
               R"(time(?:d)? ?out|deadline exceeded|connection (?:refused|reset)|connect: |dial tcp|)"
               R"(network is unreachable|tls handshake|\beof\b|\(http 5\d\d\)|\bhttp 5\d\d\b|)"
               R"(\b50[0-4] (?:internal|bad gateway|service|gateway))",
               true),
       {}},
      {Code::notFound, compile(R"(\b404\b|not found)", true), texts::notFoundPrefix},
  }};
  return shared;
}

const Regex& statusPattern() {
  static const std::shared_ptr<const Regex> shared = compile(R"(\(HTTP (\d{3})\))", false);
  return *shared;
}

bool isWarning(std::string_view line) {
  // Trimming serves the test alone, so an indented warning is recognised while kept lines retain
  // their indentation.
  line = text::trim(line, text::TrimSet::spacesAndTabs);
  return line.starts_with("DEPRECATION WARNING") || line.starts_with("WARNING:") || line.starts_with("Warning:");
}

bool isBlank(std::string_view text) { return text::trim(text, text::TrimSet::whitespacesAndNewlines).empty(); }

}  // namespace

std::string dropWarnings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool first = true;
  for (const std::string_view line : text::splitLines(text, text::LineBreaks::everyLineFeed, text::EmptyPieces::keep)) {
    if (isWarning(line)) continue;
    // The flag is used rather than testing out for emptiness, because a kept first line may itself
    // be empty and still needs its line feed.
    if (!first) out.push_back('\n');
    out.append(line);
    first = false;
  }
  return out;
}

std::int32_t httpStatus(std::string_view text) {
  auto matches = statusPattern().findAll(text);
  if (!matches || matches->empty()) return 0;
  // The last match counts: "(HTTP 502)" followed by "(HTTP 404)" gives 404. Group 1 is part of
  // every match, so it can be dereferenced.
  const auto [begin, end] = *matches->back().groups[1];
  const std::string_view digits = text.substr(begin, end - begin);
  std::int32_t status = 0;
  for (const char c : digits) {
    // \d also matches digits of other scripts; only ASCII ones make a status.
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return status;
}

Failure classifyText(std::string_view text, std::string_view summary) {
  for (const Rule& rule : rules()) {
    // A pattern that cannot finish decides nothing; the next one is tried.
    auto matched = rule.pattern->matchesAnywhere(text);
    if (!matched || !*matched) continue;
    // This code carries a fixed message without the summary; the other rules put their prefix
    // before it.
    if (rule.code == Code::unreachable) return Failure{rule.code, std::string(texts::unreachable)};
    return Failure{rule.code, std::string(rule.prefix) + std::string(summary)};
  }
  // When no rule matches, the summary alone is the message.
  return Failure{Code::failed, std::string(summary)};
}

Failure classify(std::string_view stderrBytes, std::string_view stdoutBytes) {
  const std::string err = text::repairUTF8(stderrBytes);
  const std::string out = text::repairUTF8(stdoutBytes);
  std::string shown = dropWarnings(err);
  // Standard output is used only when standard error holds nothing but warnings and blanks.
  if (isBlank(shown)) shown = dropWarnings(out);
  // If both streams are blank without their warnings, the unfiltered text is shown, so the
  // warnings themselves are not lost.
  if (isBlank(shown)) shown = err + out;
  Failure failure = classifyText(shown, summary(shown));
  // The status comes from both whole streams, even when only one is shown. The line feed keeps the
  // end of one from joining the start of the other into a false match, and a status in standard
  // output wins because it comes last.
  failure.status = httpStatus(err + "\n" + out);
  return failure;
}

}  // namespace quv::workflow::gitlab
