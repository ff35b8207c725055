// oidc-provider (npm, installed by scripts/test-peers) as a real sign-in server: tests/peers/oidc_provider.mjs
// run by node over https with a certificate of the test CA. Ends with this object.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "support/test_ca.h"

namespace quv::test {

class OIDCProviderPeer {
 public:
  // Whether node and the package are there (else the peer tests are skipped).
  static bool available();

  // Starts the server for one public client; throws std::runtime_error when it does not come up.
  OIDCProviderPeer(const TestCA& ca, const std::string& clientID);
  ~OIDCProviderPeer();
  OIDCProviderPeer(const OIDCProviderPeer&) = delete;
  OIDCProviderPeer& operator=(const OIDCProviderPeer&) = delete;

  const std::string& issuer() const { return issuer_; }
  // The address of the test-only route that approves or denies a user code.
  std::string decisionURL() const { return issuer_ + "/test/device"; }

 private:
  void stop();

  pid_t pid_ = -1;
  int input_ = -1;  // the child's standard input: it ends when this closes
  std::string issuer_;
};

}  // namespace quv::test
