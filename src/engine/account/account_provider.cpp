/*
 * Streams a model's events from an account endpoint whose key may have to be replaced on the way.
 * stream() opens a channel and starts a registered worker; the worker runs produce(), which
 * fetches a key, has provider() build the matching client and forwards its events to the sink.
 * Recovery happens only while nothing has been delivered, since events already passed on cannot be
 * taken back.
 */
#include "engine/account/account_provider.h"

#include <optional>
#include <stop_token>

#include "engine/foundation/pseudo_tool_call.h"
#include "engine/net/openai_base.h"
#include "engine/net/strict_url.h"
#include "engine/providers/anthropic_provider.h"
#include "engine/providers/ollama_provider.h"
#include "engine/providers/openai_provider.h"
#include "engine/stream/run_registry.h"

namespace quv {

namespace {

ModelError badBase() { return ProviderError::invalidResponse("bad base_url"); }

// False for a failure that is no provider error, and for HTTP statuses other than 401.
bool rejectsKey(const ModelError& error) {
  const ProviderError* provider = error.provider();
  const auto* http = provider ? std::get_if<ProviderError::Http>(&provider->value) : nullptr;
  return http && http->status == 401;
}

// One stream of an account provider, run on its own worker.
void produce(const AccountProvider& account, const ModelRequest& request, const ProviderSink& sink,
             std::stop_token stop) {
  auto key = account.keys->key(account.endpoint.baseURL, stop);
  if (!key) return sink.fail(key.error().modelError());
  // Bounds the loop: it allows one replacement, so at most two rounds run, and a second 401 ends
  // the stream.
  bool replaced = false;
  std::string current = std::move(*key);
  for (;;) {
    std::optional<ModelError> failure;
    bool delivered = false;
    // A provider that cannot be built is handled below like a stream that failed before its first
    // event.
    auto built = account.provider(current);
    if (!built) {
      failure = built.error();
    } else {
      ProviderStream inner = (*built)->stream(request);
      while (auto next = inner.pop(stop)) {
        delivered = true;
        if (!sink.push(std::move(*next.value), stop)) return;
      }
      // Checked before the inner error, because a wait cut short by the stop could otherwise look
      // like a normal end and close the stream as complete.
      if (stop.stop_requested()) return sink.fail(Cancellation{});
      failure = inner.error();
      if (!failure) return sink.close();
    }
    if (!delivered && !replaced && rejectsKey(*failure)) {
      // The rejected key goes along, so the source can tell which one failed.
      auto fresh = account.keys->replaceKey(account.endpoint.baseURL, current, stop);
      if (!fresh) return sink.fail(fresh.error().modelError());
      replaced = true;
      current = std::move(*fresh);
      continue;
    }
    if (!delivered && pseudo_tool_call::isToolsNotSupported(*failure)) {
      // A renewal that fails or reports false falls through, and the consumer gets the original
      // failure.
      auto renewed = account.keys->renewSession(stop);
      if (renewed && *renewed) return sink.fail(SessionRenewed{});
    }
    return sink.fail(std::move(*failure));
  }
}

}  // namespace

std::expected<std::shared_ptr<ModelProvider>, ModelError> AccountProvider::provider(const std::string& key) const {
  const std::string protocol = endpoint.wireProtocol();
  if (protocol == "anthropic" || protocol == "ollama") {
    // These two protocols use the address as it stands, so it is checked here; the OpenAI branch
    // relies on openAIBase for that.
    if (!strict_url::parse(endpoint.baseURL)) return std::unexpected(badBase());
    if (protocol == "anthropic") {
      auto made = std::make_shared<AnthropicProvider>(endpoint.baseURL, AnthropicProvider::Auth::apiKey(key), true,
                                                      std::vector<std::string>{}, transport);
      made->idleClock = idleClock;
      return made;
    }
    auto made = std::make_shared<OllamaProvider>(endpoint.baseURL, key, std::nullopt, transport);
    made->idleClock = idleClock;
    return made;
  }
  auto base = openAIBase(endpoint.baseURL);
  if (!base) return std::unexpected(badBase());
  auto made = std::make_shared<OpenAICompatibleProvider>(std::move(*base), key, transport);
  made->idleClock = idleClock;
  return made;
}

ProviderStream AccountProvider::stream(ModelRequest request) {
  auto [sink, out] = makeProviderChannel();
  // The worker holds a copy of the provider, so it may outlive the object that stream() was called
  // on.
  RunRegistry::shared().start([account = *this, request = std::move(request), sink](std::stop_token quit) {
    // The consumer going away and the application quitting both end the stream.
    std::stop_source stop;
    // Declared after the stop source they use, both callbacks are destroyed before it. One whose
    // token is already stopped fires at once.
    std::stop_callback consumerGone(sink.stopToken(), [&] { stop.request_stop(); });
    std::stop_callback quitting(quit, [&] { stop.request_stop(); });
    produce(account, request, sink, stop.get_token());
  });
  // A structured binding is not moved implicitly on return, hence the explicit move.
  return std::move(out);
}

}  // namespace quv
