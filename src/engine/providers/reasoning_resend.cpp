/*
 * Fills in and runs a model call whose reasoning field the server may refuse. `prepare` consults
 * the shared refused set to decide whether the field goes out; the caller then sets `request` and
 * `parser`, which `start` needs. A worker pumps one or two attempts into the same channel.
 */
#include "engine/providers/reasoning_resend.h"

#include <optional>

#include "engine/stream/run_registry.h"
#include "engine/stream/stream_idle.h"

namespace quv::reasoning_resend {

Call prepare(const std::string& endpoint, const ModelRequest& request, std::shared_ptr<const LineTransport> transport,
             std::optional<double> idleSeconds, std::shared_ptr<Clock> clock) {
  Call call;
  call.refusalKey = Reasoning::RefusedSet::key(endpoint, request.model);
  call.withReasoning = request.reasoning.specified() && !Reasoning::refused().contains(call.refusalKey);
  call.transport = std::move(transport);
  call.model = request.model;
  // A limit carried by the request wins over the `idleSeconds` argument.
  call.idle = stream_idle::limitFor(request.idleSeconds ? request.idleSeconds : idleSeconds);
  call.clock = std::move(clock);
  return call;
}

ProviderStream start(Call call) {
  auto [sink, events] = makeProviderChannel();
  // The first request goes out at once; both attempts are read on one worker, straight into the call's
  // stream, so an event crosses one thread on its way to the consumer.
  auto first = std::make_shared<LineStream>(call.transport->lines(call.request(call.withReasoning)));
  RunRegistry::shared().start([sink, first, call = std::move(call)](std::stop_token quit) {
    auto attempt = [&](LineStream lines) {
      const std::unique_ptr<StreamLineParser> parser = call.parser();
      return stream_pump::pump(std::move(lines), *parser, call.model, call.idle, call.clock, sink, quit);
    };
    std::optional<ModelError> failure = attempt(std::move(*first));
    // Checked before the resend, so a stopped or cancelled call sends no second request.
    const bool stopped = quit.stop_requested() || sink.cancelled();
    if (failure && call.withReasoning && !stopped && Reasoning::rejected(*failure)) {
      // Recorded before the resend, so later calls with this key omit the field even if the second
      // attempt fails.
      Reasoning::refused().insert(call.refusalKey);
      failure = attempt(call.transport->lines(call.request(false)));
    }
    // Only the last attempt's outcome ends the stream.
    if (failure) {
      sink.fail(std::move(*failure));
    } else {
      sink.close();
    }
  });
  return std::move(events);
}

}  // namespace quv::reasoning_resend
