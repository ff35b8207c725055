/*
 * Works around how glab treats placeholders such as ":id" in its arguments. Before a run,
 * hostPortArgs may take the host option out of the arguments and hand it back as an environment
 * entry. After a failed run, placeholderFallback recognises glab's complaint, asks the lookup for
 * the folder's project path, and runs the call again with the arguments withRemotePath has
 * rewritten. Nothing is kept between calls.
 */
#include "engine/workflow/gitlab/gitlab_placeholder.h"

#include <algorithm>
#include <memory>

#include "engine/base/regex.h"
#include "engine/base/text.h"

namespace quv::workflow::gitlab {
namespace {

constexpr std::string_view kIdPrefix = "projects/:id";

bool holdsPlaceholder(const std::string& arg) {
  static const std::shared_ptr<const Regex> pattern =
      Regex::compile(R"((?:^|/):(?:id|fullpath|group|namespace|repo|user|username|branch)(?:/|$))").value();
  // A match that cannot be completed counts as no placeholder.
  return pattern->matchesAnywhere(arg).value_or(false);
}

// Goes by whole scalars, not bytes, so a multi-byte letter can stay as it is while any other
// scalar has each of its bytes escaped: "team/my app" becomes "team%2Fmy%20app".
std::optional<std::string> percentEncoded(std::string_view path) {
  if (!text::isValidUTF8(path)) return std::nullopt;
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t next = text::nextScalarBoundary(path, at + 1);
    const std::string_view scalar = path.substr(at, next - at);
    at = next;
    const bool kept = scalar.size() == 1 ? std::isalnum(static_cast<unsigned char>(scalar[0])) != 0 ||
                                               std::string_view("-._~").find(scalar[0]) != std::string_view::npos
                                         : text::isLetterOrNumber(scalar);
    if (kept) {
      out.append(scalar);
      continue;
    }
    for (const unsigned char byte : scalar) {
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 15]);
    }
  }
  return out;
}

bool rewritable(std::string_view arg) {
  if (!arg.starts_with(kIdPrefix)) return false;
  const std::string_view rest = arg.substr(kIdPrefix.size());
  // The character after the prefix decides, so "projects/:id/issues" qualifies and
  // "projects/:idea" does not.
  return rest.empty() || rest.front() == '/' || rest.front() == '?';
}

}  // namespace

HostPortArgs hostPortArgs(std::vector<std::string> args) {
  std::optional<bool> placeholder;  // looked for only once a host option is there
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--hostname") continue;
    // Copied before the erase below removes the pair it comes from.
    std::string host = args[i + 1];
    if (!placeholder) placeholder = std::ranges::any_of(args, holdsPlaceholder);
    // A plain host without any placeholder stays an option, and the search goes on to a later
    // pair. A "--hostname" in last place has no value and is never reached by the loop.
    if (!*placeholder && host.find(':') == std::string::npos) continue;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + 2));
    return {std::move(args), {{"GITLAB_HOST", std::move(host)}}};
  }
  return {std::move(args), {}};
}

bool placeholderFailed(const Output& output) {
  // Repaired first because the child's output may hold ill-formed bytes.
  const std::string text = text::lowercased(text::repairUTF8(output.err + output.out));
  return text.find("unable to expand placeholder") != std::string::npos;
}

std::optional<std::vector<std::string>> withRemotePath(const std::vector<std::string>& args, std::string_view path) {
  if (path.empty()) return std::nullopt;
  const auto encoded = percentEncoded(path);
  if (!encoded || args.empty()) return std::nullopt;
  std::vector<std::string> rewritten;
  rewritten.reserve(args.size());
  bool changed = false;
  for (const std::string& arg : args) {
    if (!rewritable(arg)) {
      rewritten.push_back(arg);
      continue;
    }
    // With the path "team/app", "projects/:id/issues" becomes "projects/team%2Fapp/issues".
    rewritten.push_back("projects/" + *encoded + arg.substr(kIdPrefix.size()));
    changed = true;
  }
  if (!changed) return std::nullopt;
  return rewritten;
}

Runner placeholderFallback(Runner runner, RemotePathLookup remotePath) {
  return [runner = std::move(runner), remotePath = std::move(remotePath)](
             const std::vector<std::string>& args, const std::optional<std::string>& input,
             const std::optional<std::filesystem::path>& directory,
             std::stop_token stop) -> std::expected<Output, Failure> {
    auto out = runner(args, input, directory, stop);
    if (!out || out->status == 0 || !placeholderFailed(*out)) return out;
    // Checked before the lookup, which may start git, so that a call with nothing to rewrite does
    // not pay for it.
    if (std::ranges::none_of(args, [](const std::string& arg) { return arg.starts_with(kIdPrefix); })) return out;
    const auto retried = withRemotePath(args, remotePath(directory, stop));
    // Without a usable path the caller gets the first failure, not a new one.
    if (!retried) return out;
    // Calls the plain runner, so there is no third try even if this one fails in the same way.
    return runner(*retried, input, directory, std::move(stop));
  };
}

}  // namespace quv::workflow::gitlab
