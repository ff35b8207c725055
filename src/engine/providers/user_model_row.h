// UserModelRow: one element of the user's model table (the settings key "models"): which model, which
// provider serves it, and optionally its protocol, address, key variable or key, context window,
// compaction threshold, vision flag and price. Read strictly, written back from the fields alone, and
// able to build the provider that serves it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/foundation/model_provider.h"
#include "engine/foundation/provider_error.h"
#include "engine/json/json_value.h"
#include "engine/net/line_transport.h"
#include "engine/providers/model_pricing.h"

namespace quv {

struct UserModelRow {
  // Why an element of "models" could not be read; the message is what the settings' problem list shows.
  struct Invalid {
    std::string message;
    const std::string& describe() const { return message; }
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };

  // The known provider ids, in the order the unknown-provider message lists them.
  static constexpr std::array<std::string_view, 5> providers = {"polvane", "openai", "anthropic", "ollama", "litellm"};
  static constexpr std::array<std::string_view, 3> protocols = {"openai", "anthropic", "ollama"};

  std::string id;
  std::string provider = "polvane";
  std::optional<std::string> protocolName;  // "protocol": chosen by the user; absent means derived
  std::optional<std::string> baseURL;       // "base_url"
  std::optional<std::string> envKey;        // "env_key"
  std::optional<std::string> key;           // "key": an API key written into the settings file itself
  std::optional<std::int64_t> contextWindow;
  std::optional<std::int64_t> autoCompactTokens;
  std::optional<bool> vision;
  std::optional<ModelPricing> pricing;

  // Reads one element of "models"; the first fault found, in a fixed order, gives the error.
  static std::expected<UserModelRow, Invalid> parse(const JSONValue& element);
  // The element as written back: present fields only, members that `parse` ignored are not kept. It may
  // carry "key", so a settings file holding it is written 0600.
  JSONValue json() const;

  // The base address: `baseURL`, else the provider's default (empty for "polvane" and "litellm").
  std::string address() const;
  // "openai", "anthropic" or "ollama" (or the row's own protocol as stored).
  std::string wireProtocol() const;
  // The environment variable that holds the key; absent for an "ollama" row without "env_key".
  std::optional<std::string> keyVariable() const;
  bool noKey() const { return provider == "ollama"; }

  // The provider that serves the row, over `transport`, with the key found for it. Fails with
  // invalidResponse("model <id>: bad base_url <address>") unless the address is an http or https URL.
  std::expected<std::shared_ptr<ModelProvider>, ProviderError> makeProvider(
      const std::optional<std::string>& apiKey, std::shared_ptr<const LineTransport> transport) const;

  // Spaces and tabs trimmed, lower-cased, every trailing "/" removed: rows that name one endpoint agree.
  static std::string trimmed(std::string_view address);
  // "provider-" and the trimmed address with every scalar other than an ASCII letter or digit, "-" and
  // "." turned into "_": the secret-store name of the key for that address.
  static std::string secretName(std::string_view address);
  // An upper-case ASCII letter or "_" first, then upper-case letters, digits and "_".
  static bool isEnvName(std::string_view name);

  friend bool operator==(const UserModelRow&, const UserModelRow&) = default;
};

}  // namespace quv
