/*
 * Builds the user-visible sentences for language-server failures by joining fixed text with the
 * caller's command, language and error strings. One group describes a start that failed. The other
 * says that a language's diagnostics are off, and why. The inserted strings are copied in
 * unchanged, with no quoting or shortening.
 */
#include "engine/lsp/lsp_messages.h"

#include <charconv>
#include <cmath>

namespace quv::lsp_messages {

namespace {
// The views need to live only for the call, so a temporary such as the result of `limit` can be
// passed directly.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}
constexpr std::string_view dash = " \u2014 ";
}  // namespace

std::string limit(double seconds) {
  char buffer[64];
  // The bound of 1e15 keeps the cast to `long long` in range, and infinities and NaN are kept away
  // from it too. 10 gives "10s". 1.96 is not whole, so it is rounded to one decimal and gives
  // "2.0s".
  const bool whole = std::isfinite(seconds) && seconds == std::trunc(seconds) && std::fabs(seconds) < 1e15;
  auto result = whole ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(seconds))
                      : std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
  return std::string(buffer, result.ptr) + "s";
}

std::string failedToInitialize(std::string_view command, std::string_view error) {
  return cat({"lsp: ", command, " failed to initialize: ", error});
}
std::string exitedBeforeInitialize(std::string_view command, std::string_view stderrText) {
  return cat({"lsp: ", command, " exited before responding to initialize: ", stderrText});
}
std::string handshakeTimedOut(std::string_view command, double seconds) {
  return cat({"lsp: ", command, ": initialize handshake timed out after ", limit(seconds)});
}
std::string handshakeCancelled(std::string_view command) {
  return cat({"lsp: ", command, ": initialize handshake cancelled"});
}
std::string startWriteFailed(std::string_view command, std::string_view error) {
  return cat({"lsp: start ", command, ": ", error});
}

std::string notFound(std::string_view command, std::string_view language) {
  // The language is also the key in the setting, so "go" yields the hint to set lsp.go.command.
  return cat({"lsp: ", command, " not found on PATH", dash, language,
              " diagnostics disabled for this session (set lsp.", language, ".command to point at a server)"});
}
std::string failedToStart(std::string_view language, std::string_view error) {
  return cat({"lsp: ", language, " language server failed to start: ", error, dash, language,
              " diagnostics disabled for this session"});
}
std::string exited(std::string_view language) {
  return cat({"lsp: ", language, " language server exited", dash, language, " diagnostics disabled for this session"});
}
std::string streamFailed(std::string_view language, std::string_view error) {
  return cat(
      {"lsp: ", language, " server stream failed: ", error, dash, language, " diagnostics disabled for this session"});
}

}  // namespace quv::lsp_messages
