// TelemetryConfig: the parsed "telemetry" settings object that decides whether runs are traced to a
// Langfuse server and what the spans may carry; and telemetry_policy, the two rules of the account's
// trace relay.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv {

struct TelemetryConfig {
  // How the user is named on traces.
  enum class Identity { plain, hash, none };
  static constexpr std::array<Identity, 3> allIdentities{Identity::plain, Identity::hash, Identity::none};
  // "plain", "hash", "none".
  static std::string_view identityText(Identity identity);
  // Exactly one of the three texts, case included; nothing for any other.
  static std::optional<Identity> identityFromText(std::string_view text);

  // The error of `parse`; `description` is the whole message.
  struct Invalid {
    std::string description;
    const std::string& describe() const { return description; }
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };

  static constexpr std::string_view defaultHost = "http://localhost:3000";
  static constexpr std::string_view defaultPublicKeyEnv = "LANGFUSE_PUBLIC_KEY";
  static constexpr std::string_view defaultSecretKeyEnv = "LANGFUSE_SECRET_KEY";
  static constexpr std::int64_t defaultMaxOutputChars = 2000;

  bool enabled = false;
  std::string host{defaultHost};
  std::string publicKeyEnv{defaultPublicKeyEnv};
  std::string secretKeyEnv{defaultSecretKeyEnv};
  bool redactToolOutput = true;
  std::int64_t maxOutputChars = defaultMaxOutputChars;  // UTF-8 bytes of a tool input or output in a span
  bool sendPrompts = false;
  Identity identity = Identity::plain;

  // Reads the merged value of the "telemetry" key (nothing when the settings have none). Wrong kinds of
  // known keys inside "langfuse" are ignored; the five shapes the messages name fail.
  static std::expected<TelemetryConfig, Invalid> parse(const std::optional<JSONValue>& value);

  // `host` when it is an http or https URL with a host part (unchanged), else nothing.
  std::optional<std::string> hostURL() const;

  friend bool operator==(const TelemetryConfig&, const TelemetryConfig&) = default;
};

// When a signed-in user's runs go to the account's trace relay. An absent server id (not signed in)
// gives false in both.
namespace telemetry_policy {
// Every run of the "organization" server is traced to the relay, whatever the settings say.
bool relays(const std::optional<std::string>& serverID);
// A "personal" account is traced to the relay while the effective settings have no "telemetry" key.
bool defaultRelay(const std::optional<std::string>& serverID, bool telemetryEntry);
}  // namespace telemetry_policy

}  // namespace quv
