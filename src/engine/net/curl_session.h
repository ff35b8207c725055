// CurlSession: the one process-wide HTTP session. A single thread drives every transfer through one libcurl
// multi handle, so connections are shared and kept alive between requests. Redirects are followed by hand
// (key_redirect::follow, unless the request asks for its redirects back); curl adds no header the request did
// not ask for except Host and Content-Length.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/foundation/transport_failure.h"
#include "engine/net/http_message.h"

struct x509_store_ctx_st;

namespace quv::net {

// What a transfer reports. Every call comes from the session's thread and must not block.
class TransferEvents {
 public:
  virtual ~TransferEvents() = default;
  // The head of the final answer, once, before any body bytes (also when no body follows).
  virtual void response(const HTTPResponse& head) = 0;
  // A piece of the final answer's body; false stops the transfer, which then completes as canceled.
  virtual bool body(std::string_view bytes) = 0;
  // Asked before each piece of the body: true holds the transfer back, the piece kept for later, until
  // CurlSession::resume() is called for it (which the events must see to). A transfer held back reads
  // nothing and is not idle. By default never.
  virtual bool holdBack() { return false; }
  // Exactly once, last: nothing when the answer arrived whole, else why it failed.
  virtual void complete(std::optional<TransportFailure> failure) = 0;
};

// What one transfer does beyond its request. The default is every other caller's: the usual certificate
// and host-name checks.
struct TransferOptions {
  // When set, replaces the certificate-chain and host-name checks of the TLS handshake: it is called on the
  // session's thread with the handshake's verification context, and the server is accepted when it gives
  // true. Such a transfer needs TLS 1.2 or later, always opens a connection of its own and leaves neither
  // that connection nor its TLS session behind for another transfer, so that every check runs on a
  // handshake of its own and no unchecked connection serves a transfer that expects the usual checks.
  std::function<bool(x509_store_ctx_st* context)> tlsCheck;
};

// The failure of a transfer that we stopped ourselves.
TransportFailure canceledFailure();

class CurlSession {
 public:
  using TransferID = std::uint64_t;

  static CurlSession& shared();

  CurlSession();
  ~CurlSession();
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;

  // Starts the request at once. The request must use http or https.
  TransferID start(HTTPRequest request, std::shared_ptr<TransferEvents> events, TransferOptions options = {});
  // Aborts the transfer at once; it completes as canceled. No effect once it completed.
  void cancel(TransferID id);
  // Lets a transfer held back by its events go on; no effect on any other.
  void resume(TransferID id);
  // How many transfers are held back right now (tests use it to see a reader stop).
  std::size_t heldBack() const;
  // Stops the session (also done at exit for the shared one): transfers running complete as canceled, and
  // a transfer started later fails at once.
  void close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quv::net
