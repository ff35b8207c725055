/*
 * Forwards a wrapped provider's stream through a channel of its own while measuring it. stream()
 * opens the upstream call and hands a worker to the run registry; the worker pops an event, lets
 * Measure look at it and pushes it on. When the upstream closes, tool-use ids are announced first,
 * then the call is recorded, and only then is the channel ended, so the reader cannot see the end
 * before the trace knows of the call.
 */
#include "engine/telemetry/tracing_provider.h"

#include "engine/stream/run_registry.h"

namespace quv {

namespace {

// What one call's forwarding has seen so far.
struct Measure {
  std::optional<WallTime> firstOutput;
  std::optional<Usage> usage;
  std::string text;
  std::vector<ModelCallRecord::ToolCall> toolCalls;
  // Filled in step with toolCalls; these ids are what announce receives at the end.
  std::vector<std::string> toolUseIDs;
  // For a reader that asked for deltas only: the text deltas since the last text block closed, which are that
  // block's text when it closes marked as left to them.
  bool fromDeltas = false;
  std::string deltas;

  void see(const ProviderEvent& event, const RunTrace& clock) {
    const bool output = std::holds_alternative<ProviderEvent::TextDelta>(event.value) ||
                        std::holds_alternative<ProviderEvent::ThinkingDelta>(event.value) ||
                        std::holds_alternative<ProviderEvent::CompletedBlock>(event.value);
    // Text, thinking and finished blocks count as first output, usage reports do not. An answer
    // made only of a tool call thus gets its time when that block completes.
    if (output && !firstOutput) firstOutput = clock.now();
    if (const auto* delta = std::get_if<ProviderEvent::TextDelta>(&event.value); delta && fromDeltas) {
      deltas += delta->text;
    } else if (const auto* done = std::get_if<ProviderEvent::CompletedBlock>(&event.value)) {
      if (const auto* t = std::get_if<TextBlock>(&done->block)) {
        // Deltas "Hel" and "lo" followed by a block marked textInDeltas add "Hello". Clearing
        // afterwards keeps them out of the next block's text.
        text += done->textInDeltas ? deltas : t->text;
        deltas.clear();
      } else if (const auto* call = std::get_if<ToolUseBlock>(&done->block)) {
        toolCalls.push_back({call->name, call->input});
        toolUseIDs.push_back(call->id);
      }
    } else if (const auto* report = std::get_if<ProviderEvent::UsageReport>(&event.value)) {
      usage = usage ? *usage + report->usage : report->usage;
    }
  }
};

}  // namespace

TracingProvider::TracingProvider(std::shared_ptr<ModelProvider> base, std::shared_ptr<RunTrace> trace,
                                 std::shared_ptr<SubagentTrace> sub)
    : base(std::move(base)), trace(std::move(trace)), sub(std::move(sub)) {}

ProviderStream TracingProvider::stream(ModelRequest request) {
  const WallTime start = trace->now();
  // The model name and the block-text mode are read here because the request is moved into the
  // wrapped provider below.
  std::string model = request.model;
  const bool fromDeltas = request.blockText == BlockText::deltasOnly;
  auto upstream = std::make_shared<ProviderStream>(base->stream(std::move(request)));
  auto [sink, out] = makeProviderChannel();
  // The worker captures copies of the shared pointers and not `this`, so it can outlive the
  // provider object.
  RunRegistry::shared().start([trace = trace, sub = sub, upstream, sink, start,
                               model = std::move(model), fromDeltas](std::stop_token quit) {
    const RunTrace& clock = sub ? *sub->parent : *trace;
    // Joins two reasons to stop, the consumer leaving and the registry quitting, into one token
    // for pop and push. It is declared before the callbacks so that it is destroyed after them, as
    // they refer to it.
    std::stop_source reading;
    std::stop_callback consumerGone(sink.stopToken(), [&reading] { reading.request_stop(); });
    std::stop_callback quitting(quit, [&reading] { reading.request_stop(); });
    Measure measure;
    measure.fromDeltas = fromDeltas;
    // Moves the measured values out, so it may run only once per call; both ways out of the loop
    // call it once and then return.
    auto record = [&](std::optional<ModelError> error) {
      ModelCallRecord call{
          model, start, clock.now(), std::move(measure.usage), std::move(measure.text), std::move(measure.toolCalls)};
      call.firstOutput = measure.firstOutput;
      if (error) {
        call.error = error->describe();
        call.overflowed = readsAsContextOverflow(*error);
      }
      if (sub) {
        sub->modelCall(call);
      } else {
        trace->modelCall(call);
      }
    };
    for (;;) {
      Popped<ProviderEvent> next = upstream->pop(reading.get_token());
      if (next) {
        // Measuring must come before the push, which moves the event away.
        measure.see(*next.value, clock);
        sink.push(std::move(*next.value), reading.get_token());
        continue;
      }
      if (next.status == PopStatus::closed) {
        std::optional<ModelError> error = upstream->error();
        // The calls of a whole answer are numbered before the run can start them.
        if (!error && !measure.toolUseIDs.empty()) {
          if (sub) {
            sub->announce(measure.toolUseIDs);
          } else {
            trace->announce(measure.toolUseIDs);
          }
        }
        // Passes a copy, because the error is still needed for sink.fail below.
        record(error);
        if (error) {
          sink.fail(std::move(*error));
        } else {
          sink.close();
        }
        return;
      }
      // The consumer went away (the call ends with what it gave) or the app quits.
      record(std::nullopt);
      upstream->cancel();
      // Only quitting turns into a cancellation error; when just the consumer left, the channel is
      // not failed.
      if (quit.stop_requested()) sink.fail(ModelError(Cancellation{}));
      return;
    }
  });
  // `out` is a structured binding, which a plain return would not move.
  return std::move(out);
}

}  // namespace quv
