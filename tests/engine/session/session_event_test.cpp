/*
 * Fixes the JSON form of a session event in both directions: the exact text written, what reads
 * back as an equal event, and which values are refused. Events are built by hand or through the
 * named constructors, written with toJSON or appendJSON, and read with fromJSON, which returns an
 * error for a record it cannot accept. Text for reading goes through JSONValue::parse first, so
 * malformed JSON and malformed events are told apart. The last tests cover what the constructors
 * fill in and when two run results count as equal.
 */
#include "engine/session/session_event.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/base/isotime.h"
#include "engine/session/session_store.h"

namespace quv {
namespace {

WallTime at(std::string_view iso) { return *isotime::parse(iso); }

std::string line(const SessionEvent& e) { return e.toJSON().jsonString(); }

// A record that does not decode marks the test as failed but still returns a blank event, so the
// caller's remaining checks run. Use it only for text that should decode.
SessionEvent decode(std::string_view text) {
  auto json = JSONValue::parse(text);
  EXPECT_TRUE(json.has_value()) << text;
  auto e = SessionEvent::fromJSON(*json);
  EXPECT_TRUE(e.has_value()) << text << ": " << (e ? "" : e.error().describe());
  return e ? *e : SessionEvent{};
}

TEST(SessionEventTest, HeaderAndBareEventsWriteOnlyTheirKeysInSortedOrder) {
  SessionEvent header = SessionEvent::header(1, at("2026-12-15T05:54:34Z"));
  header.uuid = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  EXPECT_EQ(line(header),
            R"({"format_version":1,"timestamp":"2026-12-15T05:54:34Z","type":"header",)"
            R"("uuid":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})");

  // Optional fields that are not set leave no key at all, not a null.
  SessionEvent bare;
  bare.type = SessionEvent::Kind::goal;
  bare.uuid = "U";
  bare.timestamp = at("2026-01-02T03:04:05Z");
  EXPECT_EQ(line(bare), R"({"timestamp":"2026-01-02T03:04:05Z","type":"goal","uuid":"U"})");
}

TEST(SessionEventTest, EveryKindAndFieldRoundTrips) {
  RunResult result;
  result.subtype = RunResult::Subtype::errorMaxTurns;
  result.numTurns = 7;
  result.usage.inputTokens = 1200;
  result.usage.outputTokens = 34;
  result.usage.costUSD = 0.25;
  result.errorMessage = "too many turns";
  result.lastCallTokens = 900;
  result.terminalReason = "max_turns";
  result.costUSD = 0.25;
  result.durationMS = 5300;
  result.errorKind = "other";
  result.stopReason = "max_tokens";

  TaskEventInfo task{"t1", "reviewer", "check the diff", "running", "because", "done", 12};

  const std::vector<std::pair<SessionEvent::Kind, std::string_view>> kinds{
      {SessionEvent::Kind::header, "header"},        {SessionEvent::Kind::systemInit, "system/init"},
      {SessionEvent::Kind::user, "user"},            {SessionEvent::Kind::assistant, "assistant"},
      {SessionEvent::Kind::result, "result"},        {SessionEvent::Kind::compact, "compact"},
      {SessionEvent::Kind::taskStarted, "task_started"}, {SessionEvent::Kind::taskUpdated, "task_updated"},
      {SessionEvent::Kind::goal, "goal"},            {SessionEvent::Kind::permission, "permission"},
      {SessionEvent::Kind::dispatchName, "dispatch_name"}, {SessionEvent::Kind::persona, "persona"},
  };
  // Each kind carries every field, even those it would not normally have, so the round trip must
  // not drop a field because of the kind.
  for (const auto& [kind, text] : kinds) {
    SessionEvent e;
    e.type = kind;
    e.uuid = "A2B0C2D4-0000-4000-8000-000000000001";
    e.timestamp = at("2026-03-04T05:06:07Z");
    e.formatVersion = 1;
    e.sessionID = "0f3e1c2a-0000-4000-8000-000000000002";
    e.model = "claude-x";
    e.cwd = "/home/me/src/a/b";
    e.permissionMode = "acceptEdits";
    // The text needs escapes for quotes, a newline and a control character, while its slash must
    // stay as it is. Thinking appears with and without a signature, and tool results with and
    // without an error, so that both forms of each optional part are read back.
    e.blocks = std::vector<Block>{TextBlock{"hi / there \"q\"\n\x01"},
                                  ThinkingBlock{"because", "sig"},
                                  ThinkingBlock{"plain", std::nullopt},
                                  RedactedThinkingBlock{"opaque"},
                                  ToolUseBlock{"tu1", "Bash", JSONObject{{"command", "ls"}, {"n", 2.5}}},
                                  ToolResultBlock{"tu1", "out", true},
                                  ToolResultBlock{"tu2", "ok", false},
                                  ImageBlock{"image/png", "AAAA"}};
    e.result = result;
    e.compactMessages = std::vector<Message>{Message{Role::user, {TextBlock{"summary"}}}};
    e.task = task;
    e.payload = JSONValue(JSONObject{{"trigger", "auto"}, {"n", 3}});

    JSONValue json = e.toJSON();
    std::string direct;
    // appendJSON builds the text without the JSONValue that toJSON returns, so a key added to one
    // and forgotten in the other shows up here.
    ASSERT_TRUE(e.appendJSON(direct));
    EXPECT_EQ(direct, json.jsonString()) << "written straight, the same canonical text";
    EXPECT_EQ(json.find("type")->stringValue(), std::string(text));
    EXPECT_NE(json.jsonString().find("/home/me/src/a/b"), std::string::npos) << "slashes stay unescaped";
    auto back = SessionEvent::fromJSON(json);
    ASSERT_TRUE(back.has_value()) << back.error().describe();
    EXPECT_EQ(*back, e) << text;
    // The name must also lead back to the kind, which catches a name present in only one
    // direction.
    EXPECT_EQ(SessionEvent::kindFromText(text), kind);
  }
}

TEST(SessionEventTest, ANumberJSONCannotExpressIsRefused) {
  // NaN and infinity have no JSON form. They are tried in three places: inside a tool's input, in
  // a result's cost and in the payload.
  SessionEvent e = SessionEvent::message(
      Message{Role::assistant, {ToolUseBlock{"t", "Bash", JSONObject{{"n", std::numeric_limits<double>::quiet_NaN()}}}}});
  std::string out;
  EXPECT_FALSE(e.appendJSON(out));
  // Each field is cleared before the next is set, so every refusal has a single cause.
  e.blocks.reset();
  e.result = RunResult{};
  e.result->costUSD = std::numeric_limits<double>::infinity();
  out.clear();
  EXPECT_FALSE(e.appendJSON(out));
  e.result.reset();
  e.payload = JSONObject{{"n", std::numeric_limits<double>::quiet_NaN()}};
  out.clear();
  EXPECT_FALSE(e.appendJSON(out));
  // The event still holds the NaN payload, so the store's own line encoder must pass the refusal
  // on.
  EXPECT_FALSE(SessionStore::encodeLine(e).has_value());
}

TEST(SessionEventTest, FractionsOfSecondsAreNotWritten) {
  // 34.75 seconds are written as 34, cut and not rounded up to 35.
  WallTime t = at("2026-12-15T05:54:34Z") + std::chrono::milliseconds(750);
  SessionEvent e = SessionEvent::persona("x", t);
  EXPECT_NE(line(e).find(R"("timestamp":"2026-12-15T05:54:34Z")"), std::string::npos);
  SessionEvent back = decode(line(e));
  EXPECT_EQ(back.timestamp, at("2026-12-15T05:54:34Z"));
  // The lost 750 ms make the event read back differ from the one written, so only times in whole
  // seconds survive a round trip.
  EXPECT_NE(back, e);
}

TEST(SessionEventTest, NullAndUnknownKeysReadAsAbsent) {
  // Three optional fields are null and one key is unknown. Neither may make the record fail, so a
  // record with extra keys can still be read.
  SessionEvent e = decode(
      R"({"type":"goal","uuid":"U","timestamp":"2026-01-02T03:04:05Z","payload":null,"model":null,)"
      R"("result":null,"something_new":{"a":1}})");
  EXPECT_FALSE(e.payload.has_value());
  EXPECT_FALSE(e.model.has_value());
  EXPECT_FALSE(e.result.has_value());
}

TEST(SessionEventTest, RecordsThatDoNotDecode) {
  // The two fields required of every record. Most cases add them whole, so that the one thing
  // wrong is what gets the record refused.
  const char* base = R"("uuid":"U","timestamp":"2026-01-02T03:04:05Z")";
  // In order: a type in the wrong case or unknown, a missing or mistyped uuid or timestamp,
  // optional fields of the wrong type, then results and tasks with a bad or missing part. Version
  // 1.5 is refused because it is not a whole number. The last two are an array and an object with
  // no keys.
  const std::vector<std::string> bad{
      std::string(R"({"type":"Header",)") + base + "}",
      std::string(R"({"type":"nonsense",)") + base + "}",
      R"({"type":"user","timestamp":"2026-01-02T03:04:05Z"})",
      R"({"type":"user","uuid":"U"})",
      R"({"type":"user","uuid":7,"timestamp":"2026-01-02T03:04:05Z"})",
      R"({"type":"user","uuid":"U","timestamp":12345})",
      std::string(R"({"type":"user",)") + base + R"(,"model":5})",
      std::string(R"({"type":"user",)") + base + R"(,"format_version":1.5})",
      std::string(R"({"type":"user",)") + base + R"(,"blocks":{}})",
      std::string(R"({"type":"result",)") + base + R"(,"result":{"subtype":"done","num_turns":1,"usage":{"input_tokens":1,"output_tokens":1}}})",
      std::string(R"({"type":"result",)") + base + R"(,"result":{"subtype":"success","num_turns":1}})",
      std::string(R"({"type":"result",)") + base + R"(,"result":{"subtype":"success","usage":{"input_tokens":1,"output_tokens":1}}})",
      std::string(R"({"type":"task_started",)") + base + R"(,"task":{"task_id":"t"}})",
      std::string(R"({"type":"task_started",)") + base + R"(,"task":{"task_id":"t","subagent":"s","max_turns":"9"}})",
      "[]",
      "{}",
  };
  for (const auto& text : bad) {
    auto json = JSONValue::parse(text);
    // Each text is valid JSON, so the refusal comes from fromJSON and not from the parser.
    ASSERT_TRUE(json.has_value()) << text;
    EXPECT_FALSE(SessionEvent::fromJSON(*json).has_value()) << text;
  }
}

TEST(SessionEventTest, ConstructorsFillTheirKindsFields) {
  SessionEvent empty = SessionEvent::message(Message{Role::assistant, {}});
  EXPECT_EQ(empty.type, SessionEvent::Kind::assistant);
  // A message without content writes an empty array, which stays distinct from an event with no
  // blocks field.
  EXPECT_NE(line(empty).find(R"("blocks":[])"), std::string::npos);
  EXPECT_EQ(SessionEvent::message(Message{Role::user, {TextBlock{"x"}}}).type, SessionEvent::Kind::user);

  SessionEvent asked = SessionEvent::permission("Bash", "ask", "rule", "once");
  EXPECT_EQ(*asked.payload, JSONValue(JSONObject{{"tool", "Bash"}, {"decision", "ask"}, {"source", "rule"},
                                                 {"response", "once"}}));
  // Without a response the key is left out, so the payload has three entries and not a fourth that
  // is null.
  SessionEvent plain = SessionEvent::permission("Read", "allow", "mode");
  EXPECT_EQ(plain.payload->value().asObject()->size(), 3u);
  EXPECT_FALSE(plain.payload->value().find("response"));

  SessionEvent persona = SessionEvent::persona("");
  EXPECT_EQ(persona.type, SessionEvent::Kind::persona);
  // An empty name is still written, unlike a missing response above.
  EXPECT_EQ(*persona.payload, JSONValue(JSONObject{{"name", ""}}));
  SessionEvent named = SessionEvent::dispatchName("desk");
  EXPECT_EQ(named.type, SessionEvent::Kind::dispatchName);
  EXPECT_EQ(*named.payload, JSONValue(JSONObject{{"name", "desk"}}));

  // Event ids keep the upper-case canonical form and are fresh for every event.
  EXPECT_EQ(persona.uuid.size(), 36u);
  // 36 characters are 32 hex digits and four dashes. None of the digits may be a lower-case
  // letter.
  EXPECT_EQ(persona.uuid.view().find_first_of("abcdef"), std::string::npos);
  EXPECT_NE(persona.uuid, named.uuid);
  // The constructors set only what belongs to their kind; these three fields stay unset in all
  // four events.
  for (const auto& e : {empty, asked, persona, named}) EXPECT_FALSE(e.formatVersion || e.model || e.result);
}

TEST(SessionEventTest, RunResultsEqualIgnoringOnlyTheDuration) {
  RunResult a;
  a.numTurns = 2;
  a.usage.inputTokens = 5;
  a.durationMS = 100;
  // The copies differ only in duration, so two runs with the same outcome are equal however long
  // they took.
  RunResult b = a;
  b.durationMS = 900;
  EXPECT_EQ(a, b);
  b.usage.cacheReadTokens = 1;
  EXPECT_NE(a, b);
  b = a;
  // A cost of zero is not the same as no cost, so setting it breaks equality.
  b.costUSD = 0.0;
  EXPECT_NE(a, b);

  JSONValue json = a.toJSON();
  // The duration is written although equality ignores it. The unset cost and the zero cache count
  // leave no key, while output_tokens is written even when zero.
  EXPECT_EQ(json, JSONValue(JSONObject{{"subtype", "success"},
                                       {"num_turns", 2},
                                       {"usage", JSONObject{{"input_tokens", 5}, {"output_tokens", 0}}},
                                       {"duration_ms", 100}}));
}

}  // namespace
}  // namespace quv
