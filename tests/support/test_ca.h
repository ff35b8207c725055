// A throw-away certificate authority for TLS tests, made with the openssl command: a CA certificate and
// a server certificate for localhost, 127.0.0.1 and ::1, in a private temporary folder removed at the end.
// Clients trust it through the CA file: CURLOPT_CAINFO, or SSL_CERT_FILE, which the engine's HTTP session
// reads for every transfer it starts (set it before the request and restore it afterwards).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/http_server.h"

namespace quv::test {

class TestCA {
 public:
  // Throws std::runtime_error when the openssl command fails.
  TestCA();
  ~TestCA();
  TestCA(const TestCA&) = delete;
  TestCA& operator=(const TestCA&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path caCertificate() const { return folder_ / "ca.pem"; }
  TLSIdentity serverIdentity() const { return {folder_ / "server.pem", folder_ / "server.key"}; }
  // Another server certificate signed by this CA, for `dnsName` only (a certificate for the wrong name).
  TLSIdentity issue(const std::string& dnsName) const;
  // A certificate for localhost, 127.0.0.1 and ::1 that signs itself: no CA vouches for it.
  TLSIdentity selfSigned() const;
  // A certificate that signs itself, for `dnsName` only, with a new key made by `openssl req -newkey` and
  // `keyOptions` (e.g. {"rsa:2048"}, {"ec", "-pkeyopt", "ec_paramgen_curve:secp384r1"}, {"ed25519"}).
  TLSIdentity selfSigned(const std::string& dnsName, const std::vector<std::string>& keyOptions) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace quv::test
