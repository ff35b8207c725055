// AnthropicProvider: the model provider for servers that speak the Anthropic Messages API. One call is
// one streamed POST to "v1/messages"; the answer's server-sent events become provider events.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/base/clock.h"
#include "engine/foundation/model_provider.h"
#include "engine/net/line_transport.h"

namespace quv {

class AnthropicProvider final : public ModelProvider {
 public:
  // How a request authenticates; an empty key or token sends no header.
  struct Auth {
    struct APIKey {
      std::string key;  // "x-api-key"
      friend bool operator==(const APIKey&, const APIKey&) = default;
    };
    struct Bearer {
      std::string token;  // "Authorization: Bearer …"
      friend bool operator==(const Bearer&, const Bearer&) = default;
    };
    struct None {
      friend bool operator==(const None&, const None&) = default;
    };
    std::variant<APIKey, Bearer, None> value;

    static Auth apiKey(std::string key) { return {APIKey{std::move(key)}}; }
    static Auth bearer(std::string token) { return {Bearer{std::move(token)}}; }
    static Auth none() { return {None{}}; }
    friend bool operator==(const Auth&, const Auth&) = default;
  };

  static constexpr std::string_view apiVersion = "2023-06-01";
  static constexpr std::int64_t defaultMaxTokens = 64000;

  AnthropicProvider(std::string baseURL, Auth auth, bool promptCaching, std::vector<std::string> betas,
                    std::shared_ptr<const LineTransport> transport);

  std::string baseURL;
  Auth auth;
  bool promptCaching;
  std::vector<std::string> betas;  // sent joined with "," in one "anthropic-beta" header
  std::shared_ptr<const LineTransport> transport;
  std::optional<double> idleSeconds;  // none: the default stream idle limit
  std::shared_ptr<Clock> idleClock = Clock::systemShared();

  ProviderStream stream(ModelRequest request) override;

  HTTPRequest makeURLRequest(const ModelRequest& request) const;
  JSONValue body(const ModelRequest& request) const;
  // The wire form of one block; nothing when the block is left out (empty text, unsigned thinking).
  static std::optional<JSONValue> wireBlock(const Block& block);
};

}  // namespace quv
