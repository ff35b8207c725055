/*
 * Forwards the base provider's events into a new channel from a registered run, while stream
 * returns the channel's reading end. The run finishes by failing or closing the sink.
 */
#include "engine/goals/usage_tap.h"

#include "engine/stream/run_registry.h"

namespace quv::goals {

ProviderStream UsageTap::stream(ModelRequest request) {
  auto [sink, events] = makeProviderChannel();
  auto base = std::make_shared<ProviderStream>(base_->stream(std::move(request)));
  // The callback is copied and this is not captured, so the run does not need the tap to stay
  // alive.
  RunRegistry::shared().start([sink, base, onUsage = onUsage_](std::stop_token quit) {
    // pop takes one token, so both stop signals are merged into this source.
    std::stop_source stop;
    std::stop_callback consumerGone(sink.stopToken(), [&stop] { stop.request_stop(); });
    std::stop_callback quitting(quit, [&stop] { stop.request_stop(); });
    for (;;) {
      Popped<ProviderEvent> next = base->pop(stop.get_token());
      if (next.status == PopStatus::value) {
        // Usage must be read before the push below moves the event away.
        if (const auto* report = std::get_if<ProviderEvent::UsageReport>(&next.value->value); report && onUsage) {
          onUsage(report->usage);
        }
        sink.push(std::move(*next.value), stop.get_token());
        continue;
      }
      if (next.status == PopStatus::cancelled) {
        base->cancel();
        sink.fail(ModelError(Cancellation{}));
      } else if (auto failure = base->error()) {
        sink.fail(std::move(*failure));
      } else {
        sink.close();
      }
      return;
    }
  });
  return std::move(events);
}

}  // namespace quv::goals
