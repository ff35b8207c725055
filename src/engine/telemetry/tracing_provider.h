// TracingProvider: a model provider that wraps another in a traced run. It hands on the wrapped stream's
// events unchanged and in order, measures the call on the side (start, first output, end, usage, answer
// text, tool calls, error, context overflow) and records one model-call span before the stream ends:
// on the run trace, or on the subagent trace when one is given. The agent loop sees an ordinary provider.
// It offers no warm-up, even when the wrapped provider does.
#pragma once

#include <memory>

#include "engine/foundation/model_provider.h"
#include "engine/telemetry/run_trace.h"
#include "engine/telemetry/subagent_trace.h"

namespace quv {

class TracingProvider final : public ModelProvider {
 public:
  // `trace` gives every call its clock (and its span without `sub`); with `sub`, the subagent's runner
  // passes the subagent trace's parent as `trace`.
  TracingProvider(std::shared_ptr<ModelProvider> base, std::shared_ptr<RunTrace> trace,
                  std::shared_ptr<SubagentTrace> sub = nullptr);

  // Asks the wrapped provider at once and forwards its stream from a worker of the run registry; the
  // returned stream ends exactly as the wrapped one does, with the same error. Dropping it stops the
  // forwarding and the wrapped stream.
  ProviderStream stream(ModelRequest request) override;

  const std::shared_ptr<ModelProvider> base;
  const std::shared_ptr<RunTrace> trace;
  const std::shared_ptr<SubagentTrace> sub;
};

}  // namespace quv
