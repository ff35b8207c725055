// The parts of a URL that permission rules look at: scheme, user, password, host and port. Parsing is
// lenient, so that a refusing rule or the private-address test sees the host that a client would connect to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv {

struct LenientURL {
  std::string scheme;                   // as written; empty for a text without one
  std::optional<std::string> user;      // as written
  std::optional<std::string> password;  // as written
  std::string hostAsWritten;            // between the user part and the port, brackets kept
  std::string host;                     // percent-decoded, IPv6 brackets removed
  std::optional<std::string> port;      // the text after ":" (possibly empty)

  // Nothing for a text with characters no URL may hold (control characters, blanks); a text without
  // "scheme://" parses with an empty host.
  static std::optional<LenientURL> parse(std::string_view text);
};

}  // namespace quv
