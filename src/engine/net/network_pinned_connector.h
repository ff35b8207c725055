// NetworkPinnedConnector: the connector in use. It opens a non-blocking TCP socket to the given numeric
// address (nothing is resolved, no proxy is consulted) and, with a server name, runs TLS over it with
// OpenSSL: SNI and ALPN "http/1.1", TLS 1.2 at least, the chain verified against the system's trusted roots
// (SSL_CERT_FILE and SSL_CERT_DIR are honoured) and the certificate checked for the name. Any connect,
// handshake or verification failure is connectFailed.
//
// A TLS peer that ends the stream without close_notify fails the read with truncatedResponse: without it a
// body read until the close cannot be told from one cut short by whoever dropped the connection.
#pragma once

#include "engine/net/pinned_connection.h"

namespace quv {

class NetworkPinnedConnector final : public PinnedConnector {
 public:
  std::expected<std::unique_ptr<PinnedConnection>, PinnedFailure> connect(std::string_view address, int port,
                                                                          const std::optional<std::string>& serverName,
                                                                          std::stop_token stop) const override;
};

}  // namespace quv
