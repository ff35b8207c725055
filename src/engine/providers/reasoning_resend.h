// One model call of a provider that may send a reasoning field: the first attempt, and when the server
// refuses that field, the refusal remembered for the endpoint and model and exactly one resend without it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/clock.h"
#include "engine/stream/stream_pump.h"

namespace quv::reasoning_resend {

struct Call {
  std::shared_ptr<const LineTransport> transport;
  std::function<HTTPRequest(bool withReasoning)> request;     // the HTTP request with or without the field
  std::function<std::unique_ptr<StreamLineParser>()> parser;  // a fresh parser per attempt
  std::string model;
  std::string refusalKey;  // see Reasoning::RefusedSet::key
  bool withReasoning = false;
  double idle = 0;
  std::shared_ptr<Clock> clock;
};

// A call for `request` to `endpoint` with what every such provider fills in alike: the refusal key, whether
// the field goes out (asked for and not refused before), the model, the idle limit and the clock. The
// caller adds the parser and the request builder.
Call prepare(const std::string& endpoint, const ModelRequest& request, std::shared_ptr<const LineTransport> transport,
             std::optional<double> idleSeconds, std::shared_ptr<Clock> clock);

// Starts the first attempt at once and returns the event stream; the rest runs on a worker thread.
ProviderStream start(Call call);

}  // namespace quv::reasoning_resend
