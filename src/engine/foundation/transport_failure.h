// TransportFailure: a request that failed below HTTP (resolve, connect, TLS, time-out, our own abort).
// The network layer fills it from libcurl's result code.
#pragma once

#include <string>

namespace quv {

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

  std::string describe() const { return message; }
  // The generic text form, e.g. transport(kind: connection, code: 7, message: "...").
  std::string genericText() const;

  friend bool operator==(const TransportFailure&, const TransportFailure&) = default;
};

}  // namespace quv
