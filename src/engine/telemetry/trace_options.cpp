/*
 * Decides which user a run's trace names and which content rules its spans follow.
 * TraceIdentity::resolve picks a value and its source first and applies the mode last, so the
 * source survives when the value is hashed or dropped. The TraceOptions factories then pack the
 * settings for one of the two shapes; only the Langfuse one takes an identity and a folder.
 */
#include "engine/telemetry/trace_options.h"

#include "engine/base/sha256.h"
#include "engine/base/text.h"

namespace quv {

namespace {

constexpr std::size_t maxEmailCharacters = 320;

}  // namespace

TraceIdentity TraceIdentity::resolve(TelemetryConfig::Identity mode, const std::optional<std::string>& gitEmail,
                                     const std::optional<std::string>& osUser, const std::optional<std::string>& host) {
  std::string value;
  std::string source;
  const std::string_view email =
      gitEmail ? text::trim(*gitEmail, text::TrimSet::whitespacesAndNewlines) : std::string_view();
  // At most 320 characters: the first 320 are the whole of it.
  if (!email.empty() && text::graphemePrefix(email, maxEmailCharacters).size() == email.size()) {
    value = std::string(email);
    source = "git-email";
  } else if (!osUser || osUser->empty()) {
    return TraceIdentity{"", "anonymous"};
  } else {
    // Login "dev" on host "mac" gives "dev@mac"; without a host it stays "dev".
    value = *osUser;
    if (host && !host->empty()) value += "@" + *host;
    source = "os";
  }
  switch (mode) {
    case TelemetryConfig::Identity::plain:
      return TraceIdentity{std::move(value), std::move(source)};
    case TelemetryConfig::Identity::hash:
      return TraceIdentity{SHA256::hex(value), std::move(source)};
    case TelemetryConfig::Identity::none:
      break;
  }
  return TraceIdentity{"", std::move(source)};
}

TraceOptions TraceOptions::relay() { return TraceOptions{Shape::relay, true, false, 4000, TraceIdentity{}, ""}; }

TraceOptions TraceOptions::langfuse(const TelemetryConfig& config, const TraceIdentity& identity,
                                    const std::string& cwd) {
  // "/work/app//" shrinks to "/work/app" and yields "app"; the size check keeps a lone "/" from
  // becoming empty.
  std::string_view path = cwd;
  while (path.size() >= 2 && path.back() == '/') path.remove_suffix(1);
  std::string folder;
  if (path == "/") {
    folder = "/";
  } else if (!path.empty()) {
    const std::size_t slash = path.rfind('/');
    folder = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  }
  return TraceOptions{Shape::langfuse,       config.sendPrompts, config.redactToolOutput,
                      config.maxOutputChars, identity,           std::move(folder)};
}

}  // namespace quv
