// The OTLP/JSON exporter: span objects and attribute encoding, the collector's answers, batching by count
// and bytes, the single retry, credentials, and the body compared with the OpenTelemetry SDK's own.
#include "engine/telemetry/otlp_exporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/base/base64.h"
#include "engine/telemetry/subagent_trace.h"
#include "support/fake_collector.h"
#include "support/node_peers.h"
#include "support/temp_dir.h"
#include "trace_fixture.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::FakeCollector;
using test::Response;
namespace ev = test::events;
using Outcome = OTLPExporter::Outcome;

const std::string langfusePath = "/api/public/otel/v1/traces";
// Has to be built from the same two keys that Rig gives its exporter, or the collector would see a
// different credential than the one it expects.
const std::string basicAuth = "Basic " + base64::encode("pk-lf-1:sk-lf-2");

// The span runs from 1.5 s to 2 s after the epoch, which gives round nanosecond texts to compare.
// Passing std::nullopt as parent makes it a root span.
TraceSpan plainSpan(std::string name = "s", std::optional<std::string> parent = "00000000000000aa") {
  return TraceSpan{std::string(32, 'a'), "00000000000000bb", std::move(parent), std::move(name),
                   WallTime{1500ms},     WallTime{2s},       JSONObject{},      false};
}

// A span whose span object is exactly `bytes` long in JSON text.
TraceSpan spanOfSize(std::size_t bytes) {
  // The span is measured with an empty pad and then filled up by the difference. This is exact
  // because an x needs no escaping in JSON, so each one adds a single byte.
  TraceSpan s = plainSpan();
  s.attributes["pad"] = "";
  const std::size_t base = OTLPExporter::span(s).jsonString().size();
  // A size below the base would make the unsigned subtraction wrap to a huge length. An EXPECT is
  // used as ASSERT macros cannot return from a function that gives a value.
  EXPECT_GE(bytes, base);
  s.attributes["pad"] = std::string(bytes - base, 'x');
  EXPECT_EQ(OTLPExporter::span(s).jsonString().size(), bytes);
  return s;
}

// The order of the members matters: the exporter's initialiser reads the collector's URL and keeps
// a pointer to the clock, so both must be declared before it. That pointer also means a rig has to
// stay where it was built.
struct Rig {
  FakeCollector collector{langfusePath, basicAuth};
  ManualClock clock;
  // The slash added to the base URL has to be dropped by the exporter, otherwise the request
  // target would not equal langfusePath.
  OTLPExporter exporter = [this] {
    auto e =
        OTLPExporter::langfuse(collector.baseURL() + "/", "pk-lf-1", "sk-lf-2", "1.2.3", OTLPExporter::defaultHTTP());
    e.clock = &clock;
    return e;
  }();
  std::vector<std::size_t> batchSizes() const {
    std::vector<std::size_t> sizes;
    for (const auto& b : collector.batches()) sizes.push_back(b.size());
    return sizes;
  }
};

// The attributes are given as z, a and come out sorted. An error gives status code 2 and any other
// span 1; a root has no parentSpanId at all, rather than an empty one. Times are written as
// strings.
TEST(OTLPExporter, SpanObjects) {
  TraceSpan s = plainSpan("run", std::nullopt);
  s.isError = true;
  s.attributes = {{"z", "last"}, {"a", true}};
  const JSONValue object = OTLPExporter::span(s);
  EXPECT_EQ(object.jsonString(),
            R"({"attributes":[{"key":"a","value":{"boolValue":true}},{"key":"z","value":{"stringValue":"last"}}],)"
            R"("endTimeUnixNano":"2000000000","kind":1,"name":"run","spanId":"00000000000000bb",)"
            R"("startTimeUnixNano":"1500000000","status":{"code":2},"traceId":")" +
                std::string(32, 'a') + R"("})");
  const JSONValue child = OTLPExporter::span(plainSpan());
  EXPECT_EQ(child.find("parentSpanId")->stringValue(), "00000000000000aa");
  EXPECT_EQ(*child.find("status"), JSONValue(JSONObject{{"code", 1}}));

  // A time before the epoch is held at zero, as the field has no negative form.
  EXPECT_EQ(OTLPExporter::nanos(WallTime{-1s}), "0");
  EXPECT_EQ(OTLPExporter::nanos(WallTime{1500ms}), "1500000000");
  // This count is above 2^53, so going through a double would change its last digits.
  EXPECT_EQ(OTLPExporter::nanos(WallTime{std::chrono::nanoseconds(1'800'000'000'123'456'789)}), "1800000000123456789");
}

TEST(OTLPExporter, AttributeKinds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A double without a fraction is sent as an integer, written as a string. The literal ending in
  // 993 has no exact double and is already 992 before the exporter sees it. 2^63 is one more than
  // a signed 64-bit integer holds, so it stays a double. In an array, an element that is no string
  // becomes an empty one, while an object is sent as its JSON text.
  const std::pair<JSONValue, std::string> cases[] = {
      {true, R"({"boolValue":true})"},
      {3, R"({"intValue":"3"})"},
      {-9007199254740993.0, R"({"intValue":"-9007199254740992"})"},
      {2.5, R"({"doubleValue":2.5})"},
      {9223372036854775808.0, R"({"doubleValue":9223372036854776000})"},  // just past the 64-bit range
      {nan, R"({"doubleValue":"NaN"})"},
      {-inf, R"({"doubleValue":"-Infinity"})"},
      {"text", R"({"stringValue":"text"})"},
      {JSONArray{"a", 1}, R"({"arrayValue":{"values":[{"stringValue":"a"},{"stringValue":""}]}})"},
      {JSONObject{{"b", 1}}, R"({"stringValue":"{\"b\":1}"})"},
      {nullptr, R"({"stringValue":"null"})"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(OTLPExporter::attribute("k", value).jsonString(), R"({"key":"k","value":)" + expected + "}")
        << value.jsonString();
  }
}

TEST(OTLPExporter, AcceptedAnswers) {
  // An answer is refused only for a rejected count above zero or an errors array that is not
  // empty. A count in a string must be a whole number: "+3" and a 1 behind many zeros count, while
  // "3.0" and "abc" do not and leave the answer accepted. As a plain number even 0.5 is above
  // zero. A body that is no JSON object reports no rejection, so it passes.
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"not json", true},
      {"[1]", true},
      {"{}", true},
      {R"({"partialSuccess":{}})", true},
      {R"({"partialSuccess":{"rejectedSpans":3}})", false},
      {R"({"partialSuccess":{"rejectedSpans":"3"}})", false},
      {R"({"partialSuccess":{"rejectedSpans":"+3"}})", false},
      {R"({"partialSuccess":{"rejectedSpans":"000000000000000000000000000001"}})", false},
      {R"({"partialSuccess":{"rejectedSpans":0.5}})", false},
      {R"({"partialSuccess":{"rejectedSpans":"0"}})", true},
      {R"({"partialSuccess":{"rejectedSpans":"-2"}})", true},
      {R"({"partialSuccess":{"rejectedSpans":"abc"}})", true},
      {R"({"partialSuccess":{"rejectedSpans":""}})", true},
      {R"({"partialSuccess":{"rejectedSpans":"3.0"}})", true},
      {R"({"partialSuccess":{"rejectedSpans":0}})", true},
      {R"({"partialSuccess":{"rejectedSpans":true}})", true},
      {R"({"partialSuccess":"3"})", true},
      {R"({"errors":[]})", true},
      {R"({"errors":["x"]})", false},
      {R"({"errors":"x"})", true},
  };
  for (const auto& [body, accepted] : cases) EXPECT_EQ(OTLPExporter::accepted(body), accepted) << body;
}

TEST(OTLPExporter, RequestShape) {
  Rig rig;
  ASSERT_TRUE(rig.exporter.exportSpans({plainSpan()}));
  auto requests = rig.collector.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, langfusePath);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("Authorization"), basicAuth);
  // The span's text comes from the exporter's own span(), so this comparison covers the envelope
  // around it; the form of the span is fixed by the SpanObjects test.
  EXPECT_EQ(requests[0].body,
            R"({"resourceSpans":[{"resource":{"attributes":[{"key":"service.name","value":{"stringValue":"quv-mac"}},)"
            R"({"key":"service.version","value":{"stringValue":"1.2.3"}}]},"scopeSpans":[{"scope":{"name":"quv-mac",)"
            R"("version":"1.2.3"},"spans":[)" +
                OTLPExporter::span(plainSpan()).jsonString() + "]}]}]}");
}

TEST(OTLPExporter, BatchesByCount) {
  // 200 is the largest batch: one span more starts a second request holding just that span.
  for (std::size_t count : {200u, 201u}) {
    Rig rig;
    ASSERT_TRUE(rig.exporter.exportSpans(std::vector<TraceSpan>(count, plainSpan())));
    const std::vector<std::size_t> expected =
        count == 200 ? std::vector<std::size_t>{200} : std::vector<std::size_t>{200, 1};
    EXPECT_EQ(rig.batchSizes(), expected);
  }
}

TEST(OTLPExporter, BatchesBySpanBytes) {
  struct Case {
    std::vector<std::size_t> spanBytes;
    std::vector<std::size_t> batchSizes;
  };
  // The limit counts the text of the spans, not the envelope around them. 500,000 + 400,000 just
  // fits, and one byte more splits the pair. With three spans of 400,000 the first two make
  // 800,000 and the third would pass the limit.
  const Case cases[] = {
      {{500'000, 400'000}, {2}},  // exactly 900,000 bytes of span text
      {{500'000, 400'001}, {1, 1}},
      {{400'000, 400'000, 400'000}, {2, 1}},
      {{1'000, 1'200'000, 1'000}, {1, 1, 1}},  // an oversized span travels alone, whole
  };
  for (const auto& c : cases) {
    Rig rig;
    std::vector<TraceSpan> spans;
    for (std::size_t bytes : c.spanBytes) spans.push_back(spanOfSize(bytes));
    ASSERT_TRUE(rig.exporter.exportSpans(spans));
    EXPECT_EQ(rig.batchSizes(), c.batchSizes);
    // Shows that splitting lost no span, the oversized one included.
    EXPECT_EQ(rig.collector.spans().size(), spans.size());
  }
}

TEST(OTLPExporter, AnswersRetriesAndRedirects) {
  struct Case {
    std::string name;
    std::vector<Response> answers;
    bool delivered;
    std::size_t requests;
    std::size_t waits;
  };
  // The target of the redirects. It has to end with no request at all, which shows that neither
  // the spans nor the credential were passed on to another server.
  test::HTTPServer elsewhere;
  // A 503, a 429 and a reset connection are tried once more; a second failure is final. A 400, a
  // redirect, and a 200 that reports rejected spans or errors are final at once, so they show one
  // request and no wait.
  const std::vector<Case> cases = {
      {"200 with rejected spans", {Response::json(200, R"({"partialSuccess":{"rejectedSpans":"3"}})")}, false, 1, 0},
      {"200 with errors", {Response::json(200, R"({"errors":["x"]})")}, false, 1, 0},
      {"200 with a body that is no JSON", {Response::text(200, "ok")}, true, 1, 0},
      {"503 then 200", {Response::json(503, "{}"), Response::json(200, "{}")}, true, 2, 1},
      {"429 twice", {Response::json(429, "{}"), Response::json(429, "{}")}, false, 2, 1},
      {"reset then 200",
       {Response{200, {}, {test::Reset{}}, test::Framing::rawBytes}, Response::json(200, "{}")},
       true,
       2,
       1},
      {"400", {Response::json(400, R"({"error":"bad"})")}, false, 1, 0},
      {"307 is not followed", {Response::redirect(307, elsewhere.url(langfusePath))}, false, 1, 0},
      {"302 is not followed", {Response::redirect(302, elsewhere.url(langfusePath))}, false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    for (const auto& a : c.answers) rig.collector.answer(a);
    EXPECT_EQ(rig.exporter.exportSpans({plainSpan()}), c.delivered);
    EXPECT_EQ(rig.collector.requests().size(), c.requests);
    // The clock records the waits, so a case with a retry must show exactly one entry of 500 ms
    // and the others an empty list.
    EXPECT_EQ(rig.clock.sleeps(), std::vector<Duration>(c.waits, 500ms));
    if (c.requests == 2) {
      // The retry must send the very same body, not one built anew.
      EXPECT_EQ(rig.collector.requests()[1].body, rig.collector.requests()[0].body);
    }
  }
  EXPECT_EQ(elsewhere.requestCount(), 0u);
}

TEST(OTLPExporter, AFailedBatchDoesNotStopTheNext) {
  Rig rig;
  // Answers the first of two batches, the one with 200 spans. The last span must still be sent,
  // while the overall result stays false.
  rig.collector.answer(Response::json(200, R"({"partialSuccess":{"rejectedSpans":200}})"));
  EXPECT_FALSE(rig.exporter.exportSpans(std::vector<TraceSpan>(201, plainSpan())));
  EXPECT_EQ(rig.batchSizes(), (std::vector<std::size_t>{200, 1}));
}

TEST(OTLPExporter, ALongAnswerIsCutAndReadAsNoObject) {
  // The default client stops reading at 64 KiB: a long error list arrives cut, which no longer parses.
  Rig rig;
  // Read whole, this answer would be refused for its errors. Cut at 65,536 bytes it loses its
  // closing brackets and counts as a body that is no JSON, which is accepted. Each entry adds 16
  // bytes, and 70,000 leaves the end well beyond the cut.
  std::string errors = R"({"errors":[)";
  while (errors.size() < 70'000) errors += R"("a long reason",)";
  errors += R"("end"]})";
  rig.collector.answer(Response::json(200, errors));
  EXPECT_TRUE(rig.exporter.exportSpans({plainSpan()}));
  // Both calls must give the same client: the default one is shared, not made per call.
  EXPECT_EQ(OTLPExporter::defaultHTTP(), OTLPExporter::defaultHTTP());
}

TEST(OTLPExporter, Credentials) {
  // An empty span list asks for no credential and sends nothing.
  std::atomic<int> asked = 0;
  FakeCollector relay("/api/cli/otel/v1/traces", "Bearer tok-1");
  auto bearer = OTLPExporter::relay(relay.baseURL(), "1.2.3", OTLPExporter::defaultHTTP(), [&] {
    ++asked;
    return std::optional<std::string>("tok-1");
  });
  // Nothing to send counts as success.
  EXPECT_TRUE(bearer.exportSpans({}));
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(bearer.exportSpans({plainSpan()}));
  EXPECT_TRUE(bearer.exportSpans({plainSpan()}));
  EXPECT_EQ(asked, 2);  // asked anew on every export
  EXPECT_EQ(relay.unauthorized(), 0u);
  EXPECT_EQ(relay.batches().size(), 2u);
  // A token that cannot be had: nothing is sent.
  auto signedOut = OTLPExporter::relay(relay.baseURL(), "1.2.3", OTLPExporter::defaultHTTP(),
                                       [] { return std::optional<std::string>(); });
  // Here the missing token makes the export fail, and the relay's request count stays at the two
  // from before.
  EXPECT_FALSE(signedOut.exportSpans({plainSpan()}));
  EXPECT_EQ(relay.requests().size(), 2u);

  // Basic credentials: the base64 of the public key, a colon and the secret key.
  EXPECT_EQ(OTLPExporter::langfuse("https://lf.example", "pk", "sk", "v", nullptr).authorization(),
            "Basic " + base64::encode("pk:sk"));
  // An empty secret still keeps the colon, so the encoded text is "pk:".
  EXPECT_EQ(OTLPExporter::langfuse("https://lf.example", "pk", "", "v", nullptr).authorization(), "Basic cGs6");
  EXPECT_EQ(OTLPExporter::langfuse("https://lf.example/", "pk", "sk", "v", nullptr).url,
            "https://lf.example/api/public/otel/v1/traces");
  // All trailing slashes are dropped, not just one. The null client and token source do no harm
  // here, as only the URL is read and nothing is exported.
  EXPECT_EQ(OTLPExporter::relay("https://api.example//", "v", nullptr, nullptr).url,
            "https://api.example/api/cli/otel/v1/traces");
}

TEST(OTLPExporter, NoCredentialsOverPlainHTTPToAnotherMachine) {
  // Plain http is accepted for the names and addresses of this machine, in IPv4 and IPv6 form;
  // https is accepted for another host as well.
  for (const char* host :
       {"https://lf.example", "http://localhost:3000", "http://127.0.0.1:3000", "http://[::1]:3000"}) {
    EXPECT_FALSE(OTLPExporter::langfuse(host, "pk", "sk", "v", nullptr).refusal) << host;
  }
  std::atomic<int> asked = 0;
  auto relay = OTLPExporter::relay("http://api.example", "v", OTLPExporter::defaultHTTP(), [&] {
    ++asked;
    return std::optional<std::string>("tok");
  });
  // The refusal is already set when the exporter is made, so a caller can show it before exporting
  // anything.
  ASSERT_TRUE(relay.refusal);
  EXPECT_EQ(relay.refusal->describe(),
            "telemetry: refusing to send trace credentials over plain http to http://api.example/api/cli/otel/v1/traces"
            " \u2014 use https (plain http is allowed only to this machine)");
  EXPECT_FALSE(relay.exportSpans({plainSpan()}));
  // The export stops before the token is asked for, so no credential is even fetched for a refused
  // address.
  EXPECT_EQ(asked, 0);
  // An address on a private network is still another machine and is refused like a public one.
  auto lan = OTLPExporter::langfuse("http://10.0.0.5:3000", "pk", "sk", "v", OTLPExporter::defaultHTTP());
  ASSERT_TRUE(lan.refusal);
  EXPECT_FALSE(lan.exportSpans({plainSpan()}));
  EXPECT_TRUE(OTLPExporter::refuses("http://collector.example"));
  EXPECT_FALSE(OTLPExporter::refuses("https://collector.example"));
}

// The SDK's serialisation of the same spans, through tests/peers/otlp_spans.mjs.
std::optional<JSONValue> serialisedBySDK(const std::vector<TraceSpan>& spans, const std::string& version) {
  JSONArray described;
  for (const auto& s : spans) {
    // Splits a time into whole seconds and the nanoseconds left over: 1.5 s becomes [1,
    // 500000000].
    auto hr = [](WallTime t) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
      return JSONArray{ns / 1'000'000'000, ns % 1'000'000'000};
    };
    JSONObject one{{"traceID", s.traceID}, {"spanID", s.spanID},         {"name", s.name},      {"start", hr(s.start)},
                   {"end", hr(s.end)},     {"attributes", s.attributes}, {"isError", s.isError}};
    // Left out for a root span, so that the script can tell a root from a child.
    if (s.parentSpanID) one.emplace("parentSpanID", *s.parentSpanID);
    described.push_back(std::move(one));
  }
  test::TempDir dir;
  const auto input = dir.path() / "spans.json";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the script reads it.
  std::ofstream(input) << JSONValue(JSONObject{{"serviceVersion", version}, {"spans", described}}).jsonString();
  const std::string out = test::runNode("otlp_spans.mjs '" + input.string() + "'");
  auto parsed = JSONValue::parse(out);
  // Marks the test as failed and shows the script's output; the empty result then stops the caller
  // at its own check.
  if (!parsed) ADD_FAILURE() << "otlp_spans.mjs: " << out;
  return parsed ? std::optional<JSONValue>(*parsed) : std::nullopt;
}

TEST(OTLPExporter, BodyAgreesWithTheOpenTelemetrySDK) {
  if (!test::peerInstalled("@opentelemetry/otlp-transformer")) {
    GTEST_SKIP() << "the OpenTelemetry transformer is not installed (scripts/test-peers)";
  }
  // Real spans of both shapes: a root with tags and numbers, tool spans with and without errors, a
  // model call with usage, and a subagent's agent span.
  std::vector<TraceSpan> spans;
  for (const TraceOptions& options : {test::langfuseOptions(true), TraceOptions::relay()}) {
    test::TraceRig rig(options);
    rig.trace->observe(ev::started("call_0", "Bash", JSONObject{{"command", "ls -la"}}));
    // A step that is no whole number of milliseconds, so a conversion that rounds the times would
    // differ from the SDK's.
    rig.clock.advance(1234567ns);
    rig.trace->observe(ev::waited("call_0", 0.25));
    rig.trace->observe(ev::finished("call_0", "no such file", true));
    ModelCallRecord call{.model = "m1", .start = rig.clock.now(), .end = rig.clock.now() + 2s, .text = "Done"};
    call.usage = Usage{12, 3, 0.5, 4, 0};
    call.firstOutput = rig.clock.now() + 1s;
    rig.trace->modelCall(call);
    auto sub = rig.trace->subagent("call_1", "helper", "look");
    sub->finish(std::nullopt);
    rig.trace->observe(ev::result(RunResult::Subtype::cancelled, "interrupted"));
    // Taken after the result event, so that the run has ended before its spans are collected.
    auto all = rig.trace->spans();
    spans.insert(spans.end(), all.begin(), all.end());
  }
  Rig rig;
  const auto bodies = rig.exporter.batches(spans);
  // The script gives one body for all spans, so they must fit in a single batch to be compared.
  ASSERT_EQ(bodies.size(), 1u);
  // The version has to equal the one Rig gives its exporter, as it appears in the resource and in
  // the scope.
  auto theirs = serialisedBySDK(spans, "1.2.3");
  ASSERT_TRUE(theirs);
  // Parsed values are compared, not texts, so the spacing of the script's output does not matter.
  EXPECT_EQ(bodies[0], *theirs) << "ours:   " << bodies[0].jsonString() << "\ntheirs: " << theirs->jsonString();
}

}  // namespace
}  // namespace quv
