// GitLab failure classification and masking on arbitrary bytes: nothing crashes, every text that comes out
// is well-formed UTF-8, a summary is at most 160 characters and "…", a GitLab token planted after a space
// never survives maskSecrets, and maskSecrets and mask give what each pattern's scan of the whole text
// gives (they only run the patterns where a match may start).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_classify.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/gitlab/gitlab_mask_patterns.h"
#include "engine/workflow/gitlab/gitlab_texts.h"

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "gitlab mask fuzz: %s\n", what);
    std::abort();
  }
}

std::size_t occurrences(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

enum class Keep { nothing, separator, shortRuns };

// Every match of the pattern over the whole text, replaced by `mark` (after the credential's word and
// separator; long runs only when they hold a digit and a letter).
std::string wholeScan(std::string_view pattern, bool caseInsensitive, const std::string& text, std::string_view mark,
                      Keep keep = Keep::nothing) {
  auto regex = quv::Regex::compile(pattern, quv::RegexOptions{.caseInsensitive = caseInsensitive}).value();
  auto matches = regex->findAll(text, 0, quv::RegexLimits{.timeLimit = std::chrono::milliseconds(0)});
  check(matches.has_value(), "the whole-text scan failed");
  std::string out;
  std::size_t at = 0;
  for (const quv::RegexMatch& m : *matches) {
    out.append(text, at, m.begin - at);
    const std::string_view found = std::string_view(text).substr(m.begin, m.end - m.begin);
    bool digit = false;
    bool letter = false;
    for (const char c : found) {
      digit = digit || (c >= '0' && c <= '9');
      letter = letter || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    if (keep == Keep::separator) out.append(text, m.begin, m.groups[2]->second - m.begin);
    out.append(keep == Keep::shortRuns && !(digit && letter) ? found : mark);
    at = m.end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

// The text as a reader sees it: well-formed, without the characters that show nothing.
std::string visible(std::string_view bytes) {
  const std::string repaired = quv::text::repairUTF8(bytes);
  std::string out;
  for (std::size_t at = 0; at < repaired.size();) {
    const quv::text::ScalarAt scalar = quv::text::scalarAt(repaired, at);
    if (!quv::text::isDefaultIgnorable(scalar.scalar)) quv::text::appendScalar(out, scalar.scalar);
    at += scalar.length;
  }
  return out;
}

std::string referenceSecrets(std::string_view bytes) {
  namespace p = quv::workflow::gitlab::mask_patterns;
  namespace texts = quv::workflow::gitlab::texts;
  std::string text = visible(bytes);
  text = wholeScan(p::url, true, text, texts::addressMark);
  text = wholeScan(p::ipv6, true, text, texts::addressMark);
  text = wholeScan(p::ipv4, true, text, texts::addressMark);
  text = wholeScan(p::token, false, text, texts::hiddenMark);
  text = wholeScan(p::credential, true, text, texts::hiddenMark, Keep::separator);
  text = wholeScan(p::awsKeyID, false, text, texts::hiddenMark);
  return wholeScan(p::longRun, false, text, texts::hiddenMark, Keep::shortRuns);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace gitlab = quv::workflow::gitlab;
  if (size < 3) return 0;
  const std::size_t tokenLength = 8 + data[2] % 24;
  if (size < 3 + tokenLength) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3 + tokenLength, size - 3 - tokenLength);
  // Half of the inputs are read as a string of glab-like fragments, one a byte, so that credentials, URLs,
  // addresses and the white space between them meet often.
  static constexpr std::string_view fragments[] = {
      "token", "Bearer", "basic", "PRIVATE-TOKEN", "password", "Authorization", "cookie", " ", "  ", ":", "=", "\n",
      "\t", "\u00a0", "\u3000", "\u2028", "https://", "ssh://git@", "gitlab.example.com", ":8443", "/team/app.git",
      "glpat-", "abcdefgh", "0123456789abcdef", "1.2.3.4", "[fd00::1]", "]:443", "\u212a", "\u017f", "\u00df",
      "a1", ".", "-", "_", "\"", "'", "<", ">", "\u00e9", "x", "42", "@", "(HTTP 404)", "not found", "\xff",
      "to", "en", "pa", "word", "ba", "ic", "GLPAT-", "glagent-", "\r\n", "AKIA", "ASIA", "IOSFODNN7EXAMPLE",
      "apikey", "X-Api-Key", "_API_KEY", "secret_access_key", "SecretAccessKey", "session_token", "\"a b\"", "'c d'",
      "GITLAB_TOKEN", "Global-platform"};
  std::string built;
  if (data[0] & 0x80) {
    for (const char b : bytes) built += fragments[static_cast<unsigned char>(b) % std::size(fragments)];
  }
  const std::string_view text = (data[0] & 0x80) ? std::string_view(built) : bytes;

  const std::size_t split = text.empty() ? 0 : data[0] % (text.size() + 1);
  const gitlab::Failure failure = gitlab::classify(text.substr(0, split), text.substr(split));
  check(quv::text::isValidUTF8(failure.summary), "classify gave ill-formed UTF-8");
  check(!failure.summary.empty(), "classify gave no summary");
  check(failure.status >= 0 && failure.status <= 999, "status is not three digits");

  const std::string masked = gitlab::maskSecrets(text);
  check(quv::text::isValidUTF8(masked), "maskSecrets gave ill-formed UTF-8");
  check(masked == referenceSecrets(text), "maskSecrets differs from the whole-text scans");
  check(gitlab::mask(text) == wholeScan(quv::workflow::gitlab::mask_patterns::host, true, masked,
                                        quv::workflow::gitlab::texts::addressMark),
        "mask differs from the whole-text scans");
  const std::string line = gitlab::summary(text);
  check(quv::text::isValidUTF8(line), "summary gave ill-formed UTF-8");
  check(!line.empty(), "summary is empty");
  check(quv::text::graphemeCount(line) <= 161, "summary is longer than 160 characters and the ellipsis");
  check(line.find('\n') == std::string::npos, "summary holds a line feed");

  // The planted body holds no "g" and no "-", so the token occurs in the planted text only where it was
  // put and where the rest of the input already held it.
  static constexpr std::string_view alphabet = "ABCDEFHIJKLMNOPQRSTUVWXYZabcdef0123456789_";
  std::string token = "glpat-";
  for (std::size_t i = 0; i < tokenLength; ++i) token.push_back(alphabet[data[3 + i] % alphabet.size()]);
  const std::size_t at = text.empty() ? 0 : data[1] % (text.size() + 1);
  const std::string_view before = text.substr(0, at);
  const std::string_view after = text.substr(at);
  const std::string planted = std::string(before) + " " + token + std::string(after);
  const std::string out = gitlab::maskSecrets(planted);
  check(occurrences(out, token) <= occurrences(before, token) + occurrences(after, token),
        "a planted token survived maskSecrets");
  return 0;
}
