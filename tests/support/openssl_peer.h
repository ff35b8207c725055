// The openssl command as a real TLS peer: `openssl s_server` serving its status page on loopback, and
// `openssl s_client` for showing that a server completes a handshake.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/temp_dir.h"

namespace quv::test {

class OpenSSLServer {
 public:
  // `openssl s_server -accept 127.0.0.1:0 -cert … -key … <extra> -www`: answers "GET /" with an HTTP/1.0
  // status page and closes with close_notify. Throws std::runtime_error when it does not start.
  explicit OpenSSLServer(const TLSIdentity& identity, const std::vector<std::string>& extra = {});
  ~OpenSSLServer();
  OpenSSLServer(const OpenSSLServer&) = delete;
  OpenSSLServer& operator=(const OpenSSLServer&) = delete;

  std::uint16_t port() const { return port_; }
  // What the server printed so far (standard output and error); it writes most of it only when it ends.
  std::string output() const;
  // Waits (ten seconds at most) for a server started with "-naccept N" to end after its N connections;
  // gives all it printed.
  std::string waitForExit();

 private:
  TempDir folder_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

struct OpenSSLClientRun {
  int exitCode = -1;
  std::string output;  // standard output and error
};

// Runs `openssl s_client <args>` with `input` on its standard input, for at most ten seconds.
OpenSSLClientRun runOpenSSLClient(const std::vector<std::string>& args, const std::string& input = "");

}  // namespace quv::test
