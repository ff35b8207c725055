// A TLS sign-in server fake trusted through a throw-away CA, a manual clock whose sleeps pass at once,
// and an OIDC client for it: the common ground of the sign-in client tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/account/oidc_client.h"
#include "engine/base/clock.h"
#include "engine/net/http_client.h"
#include "sign_in_printers.h"
#include "support/fake_oidc.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"

namespace quv::test {

// An answer whose body waits at the stall `name` after the head has gone out.
inline Response held(Response answer, const std::string& name) {
  answer.body.insert(answer.body.begin(), Stall{name});
  return answer;
}

class OIDCTest : public ::testing::Test {
 protected:
  static TestCA& ca() {
    static TestCA made;
    return made;
  }

  explicit OIDCTest(ManualClock::Sleeps sleeps = ManualClock::Sleeps::pass)
      : clock(std::make_shared<ManualClock>(sleeps)) {}

  SignInServer server(std::optional<std::string> scopes = std::nullopt) const {
    return SignInServer{"personal",       "Personal", oidc.issuer(), "quv-desktop", "https://api.example.test",
                        std::move(scopes)};
  }
  OIDCClient client(double pollFloor = 1) const { return OIDCClient(server(), http, clock, pollFloor); }
  OIDCDiscovery discovery() const {
    auto found = client().discover();
    EXPECT_TRUE(found) << found.error().describe();
    return found.value_or(OIDCDiscovery{});
  }
  // The sleeps the clock was asked for, in whole seconds.
  std::vector<long> sleptSeconds() const {
    std::vector<long> out;
    for (auto d : clock->sleeps())
      out.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count()));
    return out;
  }

  ScopedEnv trust{"SSL_CERT_FILE", ca().caCertificate().string()};
  FakeOIDC oidc{ca().serverIdentity()};
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<const HTTPClient> http = std::make_shared<CurlHTTPClient>(std::chrono::seconds(15));
};

}  // namespace quv::test
