// OTLPExporter: sends finished spans to a trace collector as OTLP/JSON over HTTP POST, either to the
// account's trace relay with the user's bearer token or to a Langfuse server with its key pair. Spans
// go in batches of at most 200 and 900,000 bytes of span text, one after another; a transport failure,
// 429 or 5xx is retried once after a short wait, anything else that is not a clean 2xx is dropped.
// A plain value, safe to copy and to use from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/json/json_value.h"
#include "engine/net/http_client.h"
#include "engine/telemetry/telemetry_config.h"
#include "engine/telemetry/trace_span.h"

namespace quv {

struct OTLPExporter {
  // The result of one POST.
  enum class Outcome {
    delivered,  // the collector took every span
    retryable,  // transport failure, 429 or 5xx: worth one more try
    rejected,   // any other answer
  };
  // The whole Authorization header value, or nothing when no credential can be had now.
  using Authorization = std::function<std::optional<std::string>()>;
  // The relay's access token, or nothing when it cannot be had (not signed in, renewal failed).
  using Token = std::function<std::optional<std::string>()>;

  static constexpr std::size_t maxSpans = 200;
  static constexpr std::size_t maxBytes = 900'000;
  static constexpr std::string_view relayPath = "api/cli/otel/v1/traces";
  static constexpr std::string_view langfusePath = "api/public/otel/v1/traces";
  // One client for every exporter: no redirects, answers read up to 64 KiB, 5 s for the whole exchange.
  static std::shared_ptr<const HTTPClient> defaultHTTP();

  // The relay route: posts to the account service's API address with "Bearer " and a token asked for
  // anew on every export.
  static OTLPExporter relay(std::string_view apiURL, std::string serviceVersion, std::shared_ptr<const HTTPClient> http,
                            Token token);
  // The Langfuse route: posts to the host with "Basic " and the base64 of "publicKey:secretKey".
  static OTLPExporter langfuse(std::string_view host, std::string_view publicKey, std::string_view secretKey,
                               std::string serviceVersion, std::shared_ptr<const HTTPClient> http);
  // The settings error of an endpoint that would carry credentials over plain http to another machine;
  // nothing for https and for http to this machine.
  static std::optional<TelemetryConfig::Invalid> refuses(std::string_view url);

  std::string url;
  Authorization authorization;
  std::shared_ptr<const HTTPClient> http;
  std::string serviceVersion;
  std::uint64_t retryDelay = 500'000'000;  // nanoseconds before the single retry
  Clock* clock = &Clock::system();         // the retry's wait
  // Set when `url` is refused for credentials: nothing is ever sent then.
  std::optional<TelemetryConfig::Invalid> refusal;

  // Sends every span; true when every batch was delivered (and for no spans, without asking for a
  // credential). False without a request when the endpoint is refused or no credential can be had.
  // Never throws; a stop cancels the transfers in flight.
  bool exportSpans(const std::vector<TraceSpan>& spans, std::stop_token stop = {}) const;

  // The request bodies for the spans, in order.
  std::vector<JSONValue> batches(const std::vector<TraceSpan>& spans) const;
  // One request body around span objects.
  JSONValue body(JSONArray spanObjects) const;
  Outcome post(const HTTPRequest& request, std::stop_token stop = {}) const;

  static JSONValue span(const TraceSpan& span);
  static JSONValue attribute(std::string_view key, const JSONValue& value);
  // Nanoseconds since 1970 as decimal text; "0" before 1970.
  static std::string nanos(WallTime time);
  // Whether a 2xx answer's body took the whole batch (no "errors", no rejected spans).
  static bool accepted(std::string_view body);
};

}  // namespace quv
