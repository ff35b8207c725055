// AccountProvider: the model provider of a model the signed-in account offers. It keeps no key: every
// stream asks its key source for the endpoint's current key, builds the provider of the endpoint's wire
// protocol and passes its events on. A rejected key is replaced once; a server that takes no tools has
// the account session renewed.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "engine/account/key_source.h"
#include "engine/base/clock.h"
#include "engine/foundation/model_provider.h"
#include "engine/net/line_transport.h"
#include "engine/providers/quv_session.h"

namespace quv {

class AccountProvider final : public ModelProvider {
 public:
  AccountProvider(QuvEndpoint endpoint, std::shared_ptr<KeySource> keys, std::shared_ptr<const LineTransport> transport,
                  std::shared_ptr<Clock> idleClock = Clock::systemShared())
      : endpoint(std::move(endpoint)),
        keys(std::move(keys)),
        transport(std::move(transport)),
        idleClock(std::move(idleClock)) {}

  const QuvEndpoint endpoint;  // its apiKey is not used: keys come from `keys`
  const std::shared_ptr<KeySource> keys;
  const std::shared_ptr<const LineTransport> transport;
  const std::shared_ptr<Clock> idleClock;

  // "anthropic": the Anthropic provider at the base URL as it stands, key as "x-api-key", prompt caching on,
  // no betas; "ollama": the Ollama provider at the base URL; any other protocol: the OpenAI-compatible
  // provider at the base URL's "/v1" address. invalidResponse("bad base_url") when the address is no URL.
  std::expected<std::shared_ptr<ModelProvider>, ModelError> provider(const std::string& key) const;

  // The first provider's events, or, when it failed before its first event: after a 401 those of a
  // second provider with a replaced key; for a server that takes no tools SessionRenewed when the account
  // session was renewed, else its 400. Dropping the stream cancels the key wait and the inner stream.
  ProviderStream stream(ModelRequest request) override;
};

}  // namespace quv
