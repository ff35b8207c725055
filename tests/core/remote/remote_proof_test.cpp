/*
 * Checks the proof that each side of the remote link gives of knowing the shared token. The proof
 * is recomputed with the openssl command as an independent reference, then used to check the
 * request headers and verifyHost. Since the side is part of the signed message, a client proof
 * cannot be handed back as the host's.
 */
#include "core/remote/remote_proof.h"

#include <gtest/gtest.h>

#include <string>

#include "support/command_output.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

// An empty string passes too, so the length has to be checked separately.
bool isLowerHex(std::string_view s) {
  return s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

TEST(RemoteProof, ProofIsOpenSSLsHMACOfTheContextSideAndNonce) {
  test::TempDir tmp;
  const std::string nonce = RemoteProof::nonce();
  // The second token contains a two-byte UTF-8 character, which shows that the key is its raw
  // bytes.
  for (const auto& [token, side] : {std::pair{"token-1", "client"}, std::pair{"t\xC3\xA9st", "host"}}) {
    const std::string message = std::string("quv-remote-link-proof1\n") + side + "\n" + nonce;
    const auto file = tmp.write("message", message);
    const std::string out =
        test::commandOutput("openssl dgst -sha256 -hmac '" + std::string(token) + "' '" + file.string() + "'");
    // The digest is the 64 hex digits after the last "= ", whatever label openssl prints before
    // it.
    const std::size_t at = out.rfind("= ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(RemoteProof::proof(token, side, nonce), out.substr(at + 2, 64)) << side;
  }
}

TEST(RemoteProof, NoncesAreFreshLowerHexAndHeadersCarryTheClientProof) {
  const std::string a = RemoteProof::nonce();
  const std::string b = RemoteProof::nonce();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_TRUE(isLowerHex(a));
  EXPECT_NE(a, b);
  const auto headers = RemoteProof::headers("tok", a);
  EXPECT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers.at("X-Quv-Nonce"), a);
  EXPECT_EQ(headers.at("X-Quv-Proof"), RemoteProof::proof("tok", "client", a));
}

TEST(RemoteProof, VerifyHostAcceptsOnlyTheHostSidesProof) {
  const std::string token = "tok";
  const std::string nonce = RemoteProof::nonce();
  const std::string good = RemoteProof::proof(token, "host", nonce);
  std::string lastChanged = good;
  // Picks a digit that differs from the present one, so the proof really changes.
  lastChanged.back() = lastChanged.back() == '0' ? '1' : '0';
  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    bool ok;
  };
  // A proof made only of digits has no upper-case form, so the last row expects success in that
  // case.
  const Case cases[] = {
      {"the host proof", good, true},
      {"absent", std::nullopt, false},
      {"empty", std::string(), false},
      {"client side", RemoteProof::proof(token, "client", nonce), false},
      {"another nonce", RemoteProof::proof(token, "host", RemoteProof::nonce()), false},
      {"another token", RemoteProof::proof("other", "host", nonce), false},
      {"last digit changed", lastChanged, false},
      {"shorter", good.substr(0, 63), false},
      {"longer", good + "0", false},
      {"upper case", upper, good == upper},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoteProof::verifyHost(token, nonce, c.answer), c.ok) << c.name;
}

}  // namespace
}  // namespace quv
