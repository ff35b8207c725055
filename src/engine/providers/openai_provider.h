// OpenAICompatibleProvider: the model provider for servers that speak the OpenAI chat-completions
// protocol with server-sent events (OpenAI, LLM gateways, Ollama's OpenAI-style endpoint). One call is
// one streamed POST to "chat/completions"; a server that refuses "reasoning_effort" gets one resend
// without it, and the refusal is remembered for that endpoint and model.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/base/clock.h"
#include "engine/foundation/model_provider.h"
#include "engine/net/line_transport.h"

namespace quv {

class OpenAICompatibleProvider final : public ModelProvider {
 public:
  OpenAICompatibleProvider(std::string baseURL, std::optional<std::string> apiKey,
                           std::shared_ptr<const LineTransport> transport);

  std::string baseURL;
  std::optional<std::string> apiKey;  // a bearer token when present and not empty
  std::shared_ptr<const LineTransport> transport;
  std::optional<double> idleSeconds;  // none: the default stream idle limit
  std::shared_ptr<Clock> idleClock = Clock::systemShared();

  ProviderStream stream(ModelRequest request) override;

  // The base URL with "chat/completions" appended.
  std::string endpoint() const;
  HTTPRequest makeURLRequest(const ModelRequest& request, bool withReasoning) const;
  static JSONValue body(const ModelRequest& request, bool withReasoning);
};

}  // namespace quv
