/*
 * Asks glab for its login status through the caller's runner and picks the host names out of the
 * printed text.
 */
#include "engine/workflow/gitlab/gitlab_hosts.h"

#include <algorithm>
#include <memory>

#include "engine/base/regex.h"
#include "engine/base/text.h"

namespace quv::workflow::gitlab {
namespace {

constexpr std::string_view kLoggedIn = "Logged in to ";

bool unknownFlag(const std::string& err) {
  static const std::shared_ptr<const Regex> pattern =
      Regex::compile("unknown (shorthand )?flag", RegexOptions{.caseInsensitive = true}).value();
  // A match that itself fails counts as no match, so the first answer is kept.
  return pattern->matchesAnywhere(text::repairUTF8(err)).value_or(false);
}

}  // namespace

std::expected<std::vector<std::string>, Failure> hosts(const Runner& runner,
                                                       const std::optional<std::filesystem::path>& directory,
                                                       std::stop_token stop) {
  auto out = runner({"auth", "status", "--all"}, std::nullopt, directory, stop);
  if (!out) return std::unexpected(out.error());
  // Asks again only when the flag was refused and no login was printed; a non-zero status beside
  // login lines still counts as an answer.
  if (out->status != 0 && unknownFlag(out->err) && out->out.find(kLoggedIn) == std::string::npos) {
    out = runner({"auth", "status"}, std::nullopt, directory, stop);
    if (!out) return std::unexpected(out.error());
  }
  // The line feed keeps an unfinished last line of the output from running into the first line of
  // the error output.
  const std::string text = text::repairUTF8(out->out) + "\n" + text::repairUTF8(out->err);
  std::vector<std::string> found;
  for (std::string_view line : text::splitLines(text, text::LineBreaks::everyLineFeed, text::EmptyPieces::drop)) {
    const std::size_t at = line.find(kLoggedIn);
    if (at == std::string_view::npos) continue;
    std::string_view rest = line.substr(at + kLoggedIn.size());
    // "Logged in to h1 as kim" leaves "h1"; a line without " as " after the marker is skipped.
    const std::size_t as = rest.find(" as ");
    if (as == std::string_view::npos) continue;
    rest = rest.substr(0, as);
    // On blanks alone the search gives npos, and min turns that into the whole length, which
    // leaves an empty host that is dropped below.
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    const std::string host(rest.substr(0, rest.find(' ')));
    if (!host.empty() && std::ranges::find(found, host) == found.end()) found.push_back(host);
  }
  return found;
}

}  // namespace quv::workflow::gitlab
