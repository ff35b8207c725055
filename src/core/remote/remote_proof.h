// RemoteProof: the mutual proof between the app and the local remote host. Each side shows that it knows
// the host's token with an HMAC-SHA256 over a fixed context line, its side's name and the app's nonce.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quv {

struct RemoteProof {
  // The context line in front of every proof message: 23 ASCII bytes ending in a line feed. The host
  // puts the same line in front of its messages.
  static constexpr std::string_view context = "quv-remote-link-proof1\n";
  static constexpr std::string_view nonceHeader = "X-Quv-Nonce";
  static constexpr std::string_view proofHeader = "X-Quv-Proof";
  static constexpr std::string_view hostProofHeader = "X-Quv-Host-Proof";

  // 32 bytes from the system's secure random generator, as 64 lower-case hex digits.
  static std::string nonce();
  // HMAC-SHA256 keyed with the token over context + side + "\n" + nonce, as 64 lower-case hex digits.
  static std::string proof(std::string_view token, std::string_view side, std::string_view nonce);
  // The app's headers: the nonce and its "client" proof.
  static std::map<std::string, std::string> headers(std::string_view token, std::string_view nonce);
  // Whether the host's answer is its "host" proof for the nonce; compared in time that does not depend
  // on where the texts differ.
  static bool verifyHost(std::string_view token, std::string_view nonce, const std::optional<std::string>& answer);
};

static_assert(RemoteProof::context.size() == 23);

}  // namespace quv
