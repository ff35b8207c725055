// LineTransport: the seam between an HTTP model provider and the network. The provider builds a complete
// request and reads the answer's body as a stream of non-empty text lines; an unsuccessful status ends
// the stream with a ProviderError (rateLimited for 429, http otherwise), a failed transfer with its
// TransportFailure. Dropping the stream cancels the exchange.
#pragma once

#include <string>

#include "engine/foundation/model_error.h"
#include "engine/net/http_message.h"
#include "engine/net/line_stream.h"

namespace quv {

class LineTransport {
 public:
  virtual ~LineTransport() = default;
  // Returns at once; the request starts right away. Lines are held until taken.
  virtual LineStream lines(HTTPRequest request) const = 0;
};

// The real transport, over the shared session with its same-origin redirect rule. It sends the request
// exactly as built and adds nothing.
class CurlLineTransport final : public LineTransport {
 public:
  // How much of a failed answer's body is kept: lines are added while the text holds fewer characters.
  static constexpr std::size_t errorBodyCharacters = 2000;
  // The longest line an answer may send: a longer one ends the call with an invalid response once this much
  // of it is held, rather than being buffered whole.
  static constexpr std::size_t maxLineBytes = 32 * 1024 * 1024;
  // The most pieces of the body (each at most the session's read buffer, and the line it completes) held for
  // a reader that does not take them: then the transfer is held back, reading nothing, until it does.
  static constexpr std::size_t heldPieces = 16;

  LineStream lines(HTTPRequest request) const override;
};

}  // namespace quv
