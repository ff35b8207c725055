// OllamaProvider: the model provider for an Ollama server's chat API. One call is one POST to "api/chat";
// the answer is one JSON object a line. A server that refuses "think" gets one resend without it, and
// the refusal is remembered for that server and model.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/clock.h"
#include "engine/foundation/model_provider.h"
#include "engine/net/line_transport.h"

namespace quv {

class OllamaProvider final : public ModelProvider {
 public:
  OllamaProvider(std::string baseURL, std::optional<std::string> apiKey, std::optional<std::int64_t> numCtx,
                 std::shared_ptr<const LineTransport> transport);

  std::string baseURL;
  std::optional<std::string> apiKey;   // a bearer token when present and not empty
  std::optional<std::int64_t> numCtx;  // the context size to ask for; sent only when above 0
  std::shared_ptr<const LineTransport> transport;
  std::optional<double> idleSeconds;  // none: the default stream idle limit
  std::shared_ptr<Clock> idleClock = Clock::systemShared();

  ProviderStream stream(ModelRequest request) override;

  // The base URL with "api/chat" appended.
  std::string endpoint() const;
  HTTPRequest makeURLRequest(const ModelRequest& request, bool withReasoning) const;
  static JSONValue body(const ModelRequest& request, std::optional<std::int64_t> numCtx, bool withReasoning);
};

}  // namespace quv
