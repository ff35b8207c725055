/*
 * Gives each pinned error its fixed text, and a cancellation the text "cancelled". The views point
 * at string literals, so they stay valid however long a caller keeps them.
 */
#include "engine/net/pinned_http_error.h"

namespace quv {

std::string_view describe(PinnedHTTPError error) {
  // There is no default case, which lets a compiler that checks enum switches warn when a new
  // enumerator has no text here.
  switch (error) {
    case PinnedHTTPError::invalidRequest:
      return "pinned http: invalid request";
    case PinnedHTTPError::unsupportedScheme:
      return "pinned http: only http and https are supported";
    case PinnedHTTPError::noPinnedTarget:
      return "pinned http: no verified address to connect to";
    case PinnedHTTPError::targetMismatch:
      return "pinned http: the verified address belongs to another host";
    case PinnedHTTPError::tlsNotImplemented:
      return "pinned http: TLS is not implemented yet";
    case PinnedHTTPError::invalidServerName:
      return "pinned http: the server name is not a valid host name";
    case PinnedHTTPError::tlsVerificationFailed:
      return "pinned http: the server certificate was not accepted";
    case PinnedHTTPError::connectFailed:
      return "pinned http: could not connect";
    case PinnedHTTPError::timedOut:
      return "pinned http: timed out";
    case PinnedHTTPError::malformedResponse:
      return "pinned http: malformed response";
    case PinnedHTTPError::unsupportedProtocol:
      return "pinned http: unsupported protocol version (HTTP/0.9 or not HTTP/1.x)";
    case PinnedHTTPError::informationalResponse:
      return "pinned http: unexpected 1xx response";
    case PinnedHTTPError::headerTooLarge:
      return "pinned http: response header too large";
    case PinnedHTTPError::badChunk:
      return "pinned http: bad chunked encoding";
    case PinnedHTTPError::truncatedResponse:
      return "pinned http: response ended early";
  }
  // Reached only for a value that matches no enumerator, for example one made by a cast; it then
  // reads like invalidRequest.
  return "pinned http: invalid request";
}

std::string_view PinnedFailure::describe() const {
  // The quv:: is needed: inside the member function the plain name finds the member, which takes
  // no argument and hides the free function.
  if (const auto* e = error()) return quv::describe(*e);
  return "cancelled";
}

}  // namespace quv
