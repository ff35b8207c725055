// TransportFailure: a request that failed below HTTP (resolve, connect, TLS, time-out, our own abort).
// The network layer fills it from libcurl's result code, and records once how far the exchange had got.
#pragma once

#include <string>

namespace quv {

// How far an exchange had got when its transport failed: whether the server may have seen the request, and
// whether its answer had begun (a failure after the head is a cut answer, like a stream that ends early).
enum class TransportStage {
  neverSent,     // nothing of the request left this process
  sent,          // the request (or some of it) went out; no answer head arrived
  headReceived,  // the answer's head had arrived; its body broke off
};

struct TransportFailure {
  enum class Kind {
    connection,  // name resolution, connect, TLS or a broken connection
    timeout,
    canceled,  // we aborted the transfer
    other,
  };
  Kind kind = Kind::other;
  int code = 0;         // the library's result code, for logs; 0 when none
  std::string message;  // the library's own text, e.g. "Couldn't connect to server"
  int osErrno = 0;      // the system's error number behind it (a failed connect's ENETUNREACH), 0 when none
  TransportStage stage = TransportStage::neverSent;  // set by the transport that saw the failure

  std::string describe() const { return message; }
  // The generic text form, e.g. transport(kind: connection, code: 7, message: "...").
  std::string genericText() const;

  friend bool operator==(const TransportFailure&, const TransportFailure&) = default;
};

}  // namespace quv
