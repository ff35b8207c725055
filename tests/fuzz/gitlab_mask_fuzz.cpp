// GitLab failure classification and masking on arbitrary bytes: nothing crashes, every text that comes out
// is well-formed UTF-8, a summary is at most 160 characters and "…", and a GitLab token planted after a
// space never survives maskSecrets.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_classify.h"
#include "engine/workflow/gitlab/gitlab_mask.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace gitlab = quv::workflow::gitlab;
  if (size < 3) return 0;
  const std::size_t tokenLength = 8 + data[2] % 24;
  if (size < 3 + tokenLength) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 3 + tokenLength, size - 3 - tokenLength);

  const std::size_t split = text.empty() ? 0 : data[0] % (text.size() + 1);
  const gitlab::Failure failure = gitlab::classify(text.substr(0, split), text.substr(split));
  check(quv::text::isValidUTF8(failure.summary), "classify gave ill-formed UTF-8");
  check(!failure.summary.empty(), "classify gave no summary");
  check(failure.status >= 0 && failure.status <= 999, "status is not three digits");

  const std::string masked = gitlab::maskSecrets(text);
  check(quv::text::isValidUTF8(masked), "maskSecrets gave ill-formed UTF-8");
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
