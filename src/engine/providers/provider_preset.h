// ProviderPreset: the providers the add-provider sheet offers, with the address it proposes, the key
// variable it names and whether the endpoint needs a key at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quv {

struct ProviderPreset {
  std::string name;          // also its identity
  std::string provider;      // the provider id written into new rows
  std::string protocolName;  // the wire protocol of the probe and of new rows
  std::string defaultURL;    // empty when the user must type an address
  std::optional<std::string> envKey;
  bool needsKey = true;

  const std::string& id() const { return name; }
  // "<name> (custom base_url)", "<name> — <url>", or "<name> — <url> (no key)".
  std::string label() const;

  // anthropic, openai, openai-compatible, ollama, litellm.
  static const std::vector<ProviderPreset>& all();

  friend bool operator==(const ProviderPreset&, const ProviderPreset&) = default;
};

}  // namespace quv
