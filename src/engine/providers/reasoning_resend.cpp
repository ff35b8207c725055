#include "engine/providers/reasoning_resend.h"

#include <optional>

#include "engine/stream/run_registry.h"
#include "engine/stream/stream_idle.h"

namespace quv::reasoning_resend {

namespace {

// Hands one attempt's events on as they come; gives the attempt's error, or nothing when it ended well.
// A cancelled consumer (or quitting) drops the attempt, which stops its reader.
std::optional<ModelError> forward(ProviderStream attempt, const ProviderSink& into, std::stop_token stop) {
  for (;;) {
    Popped<ProviderEvent> next = attempt.pop(stop);
    if (next.status == PopStatus::value) {
      into.push(std::move(*next.value));
      continue;
    }
    if (next.status == PopStatus::cancelled) return ModelError(Cancellation{});
    if (auto failure = attempt.error()) return failure;
    return std::nullopt;
  }
}

}  // namespace

Call prepare(const std::string& endpoint, const ModelRequest& request, std::shared_ptr<const LineTransport> transport,
             std::optional<double> idleSeconds, std::shared_ptr<Clock> clock) {
  Call call;
  call.refusalKey = Reasoning::RefusedSet::key(endpoint, request.model);
  call.withReasoning = request.reasoning.specified() && !Reasoning::refused().contains(call.refusalKey);
  call.transport = std::move(transport);
  call.model = request.model;
  call.idle = stream_idle::limitFor(request.idleSeconds ? request.idleSeconds : idleSeconds);
  call.clock = std::move(clock);
  return call;
}

ProviderStream start(Call call) {
  auto [sink, events] = makeChannel<ProviderEvent, ModelError>();
  auto first = std::make_shared<ProviderStream>(stream_pump::start(
      call.transport->lines(call.request(call.withReasoning)), call.parser(), call.model, call.idle, call.clock));
  RunRegistry::shared().start([sink, first, call = std::move(call)](std::stop_token quit) {
    std::stop_source stop;
    std::stop_callback consumerGone(sink.stopToken(), [&stop] { stop.request_stop(); });
    std::stop_callback quitting(quit, [&stop] { stop.request_stop(); });

    std::optional<ModelError> failure = forward(std::move(*first), sink, stop.get_token());
    if (failure && call.withReasoning && !stop.stop_requested() && Reasoning::rejected(*failure)) {
      Reasoning::refused().insert(call.refusalKey);
      ProviderStream resend = stream_pump::start(call.transport->lines(call.request(false)), call.parser(), call.model,
                                                 call.idle, call.clock);
      failure = forward(std::move(resend), sink, stop.get_token());
    }
    if (failure) {
      sink.fail(std::move(*failure));
    } else {
      sink.close();
    }
  });
  return std::move(events);
}

}  // namespace quv::reasoning_resend
