/*
 * Turns finished spans into OTLP/JSON request bodies and posts them one after another with a
 * single credential per export. relay() and langfuse() build the exporter and differ only in the
 * path and in how the Authorization value is made. exportSpans() then drives the rest: batches()
 * cuts the spans into bodies, post() sorts each answer into an outcome, and accepted() looks
 * inside a success answer for spans the collector turned down. Exporting changes no field of the
 * exporter.
 */
#include "engine/telemetry/otlp_exporter.h"

#include <chrono>
#include <cmath>

#include "engine/base/base64.h"
#include "engine/net/http_helpers.h"
#include "engine/net/strict_url.h"
#include "engine/telemetry/telemetry_messages.h"

namespace quv {

namespace {

constexpr std::string_view serviceName = "quv-mac";
constexpr auto requestTimeout = std::chrono::seconds(60);

JSONObject stringValue(std::string text) { return JSONObject{{"stringValue", std::move(text)}}; }

// OTLP/JSON writes a double that is not finite as the protobuf JSON names.
JSONValue doubleText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  return d;
}

// A decimal integer text, "+" or "-" allowed in front, that is above zero.
bool positiveInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  // Looking at the digits instead of converting them means a long text cannot overflow. "+007" is
  // above zero, "000" and "-3" are not.
  return !negative && text.find_first_not_of('0') != std::string_view::npos;
}

}  // namespace

std::shared_ptr<const HTTPClient> OTLPExporter::defaultHTTP() {
  // A local static is built once even when several threads make the first call together.
  static const std::shared_ptr<const HTTPClient> client =
      std::make_shared<LimitedHTTPClient>(65'536, std::chrono::seconds(5));
  return client;
}

std::optional<TelemetryConfig::Invalid> OTLPExporter::refuses(std::string_view url) {
  if (strict_url::protectsCredentials(url)) return std::nullopt;
  return TelemetryConfig::Invalid{telemetry_messages::credentialsOverPlainHTTP(url)};
}

OTLPExporter OTLPExporter::relay(std::string_view apiURL, std::string serviceVersion,
                                 std::shared_ptr<const HTTPClient> http, Token token) {
  OTLPExporter exporter;
  exporter.url = http::url(apiURL, relayPath);
  // The token is asked for inside the function, not here, so a renewed token is used by the next
  // export without building a new exporter. An empty `token` function counts as no credential.
  exporter.authorization = [token = std::move(token)]() -> std::optional<std::string> {
    std::optional<std::string> value = token ? token() : std::nullopt;
    if (!value) return std::nullopt;
    return "Bearer " + *value;
  };
  exporter.http = std::move(http);
  exporter.serviceVersion = std::move(serviceVersion);
  // Judged on the joined URL and kept, not reported here: exportSpans() then returns false before
  // it asks for a credential. Code that changes `url` later must set `refusal` again.
  exporter.refusal = refuses(exporter.url);
  return exporter;
}

OTLPExporter OTLPExporter::langfuse(std::string_view host, std::string_view publicKey, std::string_view secretKey,
                                    std::string serviceVersion, std::shared_ptr<const HTTPClient> http) {
  OTLPExporter exporter;
  exporter.url = http::url(host, langfusePath);
  std::string pair(publicKey);
  pair += ':';
  pair += secretKey;
  // The key pair does not change, so the header is encoded once and the function holds its own
  // copy of the text; the views passed in need not outlive this call.
  exporter.authorization = [header = "Basic " + base64::encode(pair)]() -> std::optional<std::string> {
    return header;
  };
  exporter.http = std::move(http);
  exporter.serviceVersion = std::move(serviceVersion);
  exporter.refusal = refuses(exporter.url);
  return exporter;
}

bool OTLPExporter::exportSpans(const std::vector<TraceSpan>& spans, std::stop_token stop) const {
  if (spans.empty()) return true;
  if (refusal || !http || !authorization) return false;
  // Asked for once per call: every batch and its retry carry the same value, even when the export
  // takes long.
  const std::optional<std::string> credential = authorization();
  if (!credential) return false;
  bool allDelivered = true;
  for (const JSONValue& batch : batches(spans)) {
    HTTPRequest request{.url = url, .method = "POST"};
    request.headers = {
        {"Content-Type", "application/json"}, {"Accept", "application/json"}, {"Authorization", *credential}};
    request.body = batch.jsonString();
    request.timeout = requestTimeout;
    Outcome outcome = post(request, stop);
    if (outcome == Outcome::retryable) {
      // A stopped wait still leads to the retry.
      clock->sleepFor(std::chrono::nanoseconds(retryDelay), {});
      outcome = post(request, stop);
    }
    // A batch that failed does not end the loop; later batches are still sent, and one failure is
    // enough to make the result false.
    allDelivered = allDelivered && outcome == Outcome::delivered;
  }
  return allDelivered;
}

std::vector<JSONValue> OTLPExporter::batches(const std::vector<TraceSpan>& spans) const {
  std::vector<JSONValue> bodies;
  JSONArray current;
  std::size_t total = 0;
  for (const TraceSpan& s : spans) {
    JSONValue object = span(s);
    // Measured on the span's own JSON text, so the commas between spans and the envelope that
    // body() adds are not counted in the limit.
    const std::size_t size = object.jsonString().size();
    // The batch is closed before the span that would exceed a limit: with 600,000 bytes held, a
    // span of 400,000 starts the next batch. The check for an empty batch lets a span larger than
    // maxBytes go out alone instead of producing a body without spans.
    if (!current.empty() && (current.size() >= maxSpans || total + size > maxBytes)) {
      bodies.push_back(body(std::move(current)));
      current = JSONArray();
      total = 0;
    }
    current.push_back(std::move(object));
    total += size;
  }
  if (!current.empty()) bodies.push_back(body(std::move(current)));
  return bodies;
}

JSONValue OTLPExporter::body(JSONArray spanObjects) const {
  JSONObject resource{
      {"attributes", JSONArray{JSONObject{{"key", "service.name"}, {"value", stringValue(std::string(serviceName))}},
                               JSONObject{{"key", "service.version"}, {"value", stringValue(serviceVersion)}}}}};
  JSONObject scope{{"scope", JSONObject{{"name", serviceName}, {"version", serviceVersion}}},
                   {"spans", std::move(spanObjects)}};
  return JSONObject{{"resourceSpans", JSONArray{JSONObject{{"resource", std::move(resource)},
                                                           {"scopeSpans", JSONArray{std::move(scope)}}}}}};
}

OTLPExporter::Outcome OTLPExporter::post(const HTTPRequest& request, std::stop_token stop) const {
  auto answer = http->send(request, std::move(stop));
  // No answer at all, so the collector may or may not have the spans; the batch gets its second
  // try.
  if (!answer) return Outcome::retryable;
  const int status = answer->response.status;
  if (status >= 500 || status == 429) return Outcome::retryable;
  // A batch taken only in part counts as rejected, not retryable, since sending it again would
  // repeat the spans already taken.
  if (status < 300) return accepted(answer->body) ? Outcome::delivered : Outcome::rejected;
  return Outcome::rejected;
}

JSONValue OTLPExporter::span(const TraceSpan& s) {
  JSONArray attributes;
  attributes.reserve(s.attributes.size());
  for (const auto& [key, value] : s.attributes) attributes.push_back(attribute(key, value));
  JSONObject object{{"traceId", s.traceID},
                    {"spanId", s.spanID},
                    {"name", s.name},
                    {"kind", 1},
                    {"startTimeUnixNano", nanos(s.start)},
                    {"endTimeUnixNano", nanos(s.end)},
                    {"attributes", std::move(attributes)},
                    {"status", JSONObject{{"code", s.isError ? 2 : 1}}}};
  // A span without a parent leaves the key out altogether.
  if (s.parentSpanID) object.emplace("parentSpanId", *s.parentSpanID);
  return object;
}

JSONValue OTLPExporter::attribute(std::string_view key, const JSONValue& value) {
  JSONObject v;
  switch (value.kind()) {
    case JSONValue::Kind::boolean:
      v.emplace("boolValue", *value.asBool());
      break;
    case JSONValue::Kind::number:
      if (auto whole = value.intValue()) {
        // OTLP/JSON carries 64-bit integers as decimal text, because a reader that parses numbers
        // as doubles loses digits above 2^53.
        v.emplace("intValue", std::to_string(*whole));
      } else {
        v.emplace("doubleValue", doubleText(*value.asNumber()));
      }
      break;
    case JSONValue::Kind::string:
      v.emplace("stringValue", *value.asString());
      break;
    case JSONValue::Kind::array: {
      JSONArray values;
      for (const JSONValue& element : *value.asArray()) {
        const std::string* s = element.asString();
        // An element that is not a string becomes an empty one, so the others keep their
        // positions: ["a", 1, "b"] is sent as "a", "", "b".
        values.push_back(stringValue(s ? *s : std::string()));
      }
      v.emplace("arrayValue", JSONObject{{"values", std::move(values)}});
      break;
    }
    case JSONValue::Kind::object:
    case JSONValue::Kind::null:
      // Objects and null are sent as their JSON text in a string value.
      v.emplace("stringValue", value.jsonString());
      break;
  }
  return JSONObject{{"key", key}, {"value", std::move(v)}};
}

std::string OTLPExporter::nanos(WallTime time) {
  const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return count < 0 ? "0" : std::to_string(count);
}

bool OTLPExporter::accepted(std::string_view body) {
  const std::optional<JSONObject> object = http::object(body);
  // The success status decides when the body is no JSON object, for example when it is empty.
  if (!object) return true;
  if (auto errors = object->find("errors"); errors != object->end()) {
    if (const JSONArray* list = errors->second.asArray(); list && !list->empty()) return false;
  }
  if (auto partial = object->find("partialSuccess"); partial != object->end()) {
    if (const JSONValue* rejected = partial->second.find("rejectedSpans")) {
      // The count may come as a number or as text. 0 and "0" mean the whole batch was taken, 3 and
      // "3" that spans were refused; text that is no integer is not counted as a refusal.
      if (const double* n = rejected->asNumber()) return !(*n > 0);
      if (const std::string* s = rejected->asString()) return !positiveInteger(*s);
    }
  }
  return true;
}

}  // namespace quv
