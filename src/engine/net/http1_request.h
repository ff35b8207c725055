// HTTP1Request: one HTTP/1.1 request as the pinned client writes it itself, with its strict serialisation,
// and the byte rules for tokens and safe header text that the response parser shares.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/http_message.h"
#include "engine/net/pinned_http_error.h"

namespace quv {

struct HTTP1Header {
  std::string name;
  std::string value;
  friend bool operator==(const HTTP1Header&, const HTTP1Header&) = default;
};

struct HTTP1Request {
  std::string method;  // sent as given
  std::string host;    // an IPv6 address without brackets
  int port = 0;
  bool isTLS = false;
  std::string target;                // origin form: "/" plus path and query, already percent-encoded
  std::vector<HTTP1Header> headers;  // the caller's extra headers
  std::optional<std::string> body;

  static constexpr std::string_view defaultUserAgent = "quv";
  // Lower-case names the client always writes itself; the caller's headers of these names are dropped.
  static constexpr std::array<std::string_view, 5> reserved = {"host", "connection", "accept-encoding",
                                                               "content-length", "transfer-encoding"};

  // From a whole request: http and https only (else unsupportedScheme); a URL without a host is
  // invalidRequest. The caller's headers come sorted by name ignoring case; the method defaults to GET.
  static std::expected<HTTP1Request, PinnedHTTPError> from(const HTTPRequest& request);

  // The Host line's value: brackets around an IPv6 host, the port unless it is the scheme's default.
  std::string hostHeader() const;
  // The complete request bytes; invalidRequest when a field or a caller header cannot be sent safely.
  std::expected<std::string, PinnedHTTPError> serialize() const;

  friend bool operator==(const HTTP1Request&, const HTTP1Request&) = default;
};

namespace http1 {
// An HTTP token: non-empty, visible ASCII without the separators.
bool isToken(std::string_view text);
// No control byte but horizontal tab: no CR, LF or NUL (bytes of 128 and above are allowed).
bool isSafeText(std::string_view text);
}  // namespace http1

}  // namespace quv
