// The opening handshake of a WebSocket client (RFC 6455 section 4): the upgrade request and the check of
// the server's answer head. Pure functions; the client does the I/O.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "engine/net/http_message.h"

namespace quv::websocket_handshake {

// The most bytes an answer head may take, its closing empty line included.
inline constexpr std::size_t maxHeadBytes = 16 * 1024;

// A fresh Sec-WebSocket-Key: 16 random bytes in base64.
std::string newKey();
// The Sec-WebSocket-Accept a server must give for the key; empty when OpenSSL cannot be loaded.
std::string acceptFor(std::string_view key);

// The GET request for ws://127.0.0.1:<port><path> with the caller's headers after the protocol's own.
// Nothing when the path is not an origin-form target or a caller header cannot be sent safely (a name that
// is not a token, a value with a control byte, or one of the protocol's own names).
std::expected<std::string, std::string> request(int port, std::string_view path, std::string_view key,
                                                const HTTPHeaderFields& headers);

// Why an answer did not open the connection.
struct Refusal {
  int status = 0;      // the answer's status when it was not 101; 0 for a malformed or wrong 101
  std::string what;    // English
};

// Checks the answer head (its bytes up to and including the empty line): status 101, "Upgrade: websocket",
// a Connection header with the "upgrade" token, the accept value for the key, and no extension or
// subprotocol (none was offered). Gives the answer's header fields, in order.
std::expected<HTTPHeaderFields, Refusal> checkAnswer(std::string_view head, std::string_view key);

}  // namespace quv::websocket_handshake
