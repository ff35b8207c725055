#include "core/remote/remote_events.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/base/isotime.h"
#include "engine/base/regex.h"

namespace quv {
namespace {

const WallTime at = *isotime::parse("2027-03-04T05:06:07.890Z");

SessionEvent record(SessionEvent::Kind kind, std::string uuid = "U-1") {
  SessionEvent e;
  e.type = kind;
  e.uuid = std::move(uuid);
  e.timestamp = at;
  return e;
}

SessionEvent userText(std::string text, std::string uuid) {
  auto e = SessionEvent::message({Role::user, {TextBlock{std::move(text)}}}, at);
  e.uuid = std::move(uuid);
  return e;
}

std::string wireText(const SessionEvent& e) {
  auto wire = RemoteEvents::wire(e);
  return wire ? wire->jsonString() : "none";
}

TEST(RemoteEventsWire, EachKindAsTheDeviceReadsIt) {
  using Kind = SessionEvent::Kind;
  for (Kind kind : {Kind::header, Kind::permission, Kind::dispatchName, Kind::persona}) {
    EXPECT_FALSE(RemoteEvents::wire(record(kind)).has_value()) << SessionEvent::kindText(kind);
  }

  auto init = record(Kind::systemInit);
  init.sessionID = "S1";
  init.model = "m-1";
  init.cwd = "/w/p";
  EXPECT_EQ(wireText(init),
            R"({"init":{"cwd":"/w/p","model":"m-1","session_id":"S1"},"timestamp":"2027-03-04T05:06:07Z","type":"system/init","uuid":"U-1"})");
  EXPECT_EQ(wireText(record(Kind::systemInit)),
            R"({"init":{},"timestamp":"2027-03-04T05:06:07Z","type":"system/init","uuid":"U-1"})");

  auto answer = SessionEvent::message({Role::assistant,
                                       {ThinkingBlock{"hmm", "sig-1"}, RedactedThinkingBlock{"opaque"},
                                        TextBlock{"a/b"}, ThinkingBlock{"more", std::nullopt}}},
                                      at);
  answer.uuid = "U-2";
  EXPECT_EQ(wireText(answer),
            R"({"blocks":[{"text":"hmm","type":"thinking"},{"text":"a/b","type":"text"},{"text":"more","type":"thinking"}],)"
            R"("role":"assistant","timestamp":"2027-03-04T05:06:07Z","type":"assistant","uuid":"U-2"})");
  EXPECT_EQ(RemoteEvents::wire(userText("hi", "U-3"))->find("role")->asString()->c_str(), std::string("user"));

  auto cancelled = record(Kind::result);
  cancelled.result = RunResult{.subtype = RunResult::Subtype::cancelled, .numTurns = 2};
  const auto wire = RemoteEvents::wire(cancelled);
  ASSERT_TRUE(wire);
  EXPECT_EQ(*wire->find("result")->find("subtype"), JSONValue("error"));
  EXPECT_EQ(*wire->find("result")->find("terminal_reason"), JSONValue("interrupted"));
  cancelled.result->terminalReason = "user_stop";
  EXPECT_EQ(*RemoteEvents::wire(cancelled)->find("result")->find("terminal_reason"), JSONValue("user_stop"));
  auto succeeded = record(Kind::result);
  succeeded.result = RunResult{};
  EXPECT_EQ(*RemoteEvents::wire(succeeded)->find("result")->find("subtype"), JSONValue("success"));
  EXPECT_EQ(RemoteEvents::wire(succeeded)->find("result")->find("terminal_reason"), nullptr);

  auto compact = record(Kind::compact);
  compact.payload = JSONObject{{"trigger", "manual"}, {"other", 1}};
  compact.compactMessages = std::vector<Message>{{Role::user, {TextBlock{"sum"}}}};
  EXPECT_EQ(wireText(compact),
            R"({"compact":{"messages":[{"blocks":[{"text":"sum","type":"text"}],"role":"user"}],"trigger":"manual"},)"
            R"("timestamp":"2027-03-04T05:06:07Z","type":"compact","uuid":"U-1"})");
  EXPECT_EQ(wireText(record(Kind::compact)),
            R"({"compact":{"messages":[],"trigger":"auto"},"timestamp":"2027-03-04T05:06:07Z","type":"compact","uuid":"U-1"})");

  auto task = record(Kind::taskStarted);
  task.task = TaskEventInfo{.taskID = "t1", .subagent = "explore"};
  task.payload = JSONObject{{"old", true}};
  EXPECT_EQ(wireText(task),
            R"({"payload":{"subagent":"explore","task_id":"t1"},"timestamp":"2027-03-04T05:06:07Z","type":"task_started","uuid":"U-1"})");

  auto goal = record(Kind::goal);
  goal.payload = JSONObject{{"objective", "ship"}};
  EXPECT_EQ(*RemoteEvents::wire(goal), goal.toJSON());

  auto unwritable = record(Kind::result);
  unwritable.result = RunResult{.costUSD = std::numeric_limits<double>::quiet_NaN()};
  EXPECT_FALSE(RemoteEvents::wire(unwritable).has_value());
}

TEST(RemoteEventsText, AnEventOverTheLimitBecomesItsStub) {
  // Pad a record so that its text is exactly the limit, then one byte more.
  auto sized = [](std::size_t bytes) {
    const std::size_t base = RemoteEvents::text(*RemoteEvents::wire(userText("", "U-9"))).size();
    return userText(std::string(bytes - base, 'x'), "U-9");
  };
  const auto whole = RemoteEvents::text(*RemoteEvents::wire(sized(RemoteEvents::maxEventBytes)));
  EXPECT_EQ(whole.size(), RemoteEvents::maxEventBytes);
  const auto over = *RemoteEvents::wire(sized(RemoteEvents::maxEventBytes + 1));
  EXPECT_EQ(over.jsonString().size(), 1'044'481u);
  EXPECT_EQ(RemoteEvents::text(over),
            R"({"timestamp":"2027-03-04T05:06:07Z","truncated":true,"type":"user","uuid":"U-9"})");
  EXPECT_EQ(RemoteEvents::text(JSONObject{{"blob", std::string(RemoteEvents::maxEventBytes, 'b')}}), R"({"truncated":true})");
}

TEST(RemoteEventsHistory, NewestRecordsWithinTheBoundsOldestFirst) {
  std::vector<SessionEvent> records{SessionEvent::header(1, at)};
  for (int i = 0; i < 3000; ++i) records.push_back(userText("m", "U-" + std::to_string(i)));
  auto history = RemoteEvents::history(records);
  ASSERT_EQ(history.size(), 2500u);
  EXPECT_EQ(*JSONValue::parse(history.front())->find("uuid"), JSONValue("U-500"));
  EXPECT_EQ(*JSONValue::parse(history.back())->find("uuid"), JSONValue("U-2999"));

  // Seven megabytes of 100 KB records, with a header (never sent) in the middle.
  records.clear();
  for (int i = 0; i < 70; ++i) {
    records.push_back(userText(std::string(100'000, 'y'), "U-" + std::to_string(i)));
    if (i == 40) records.push_back(SessionEvent::header(1, at));
  }
  history = RemoteEvents::history(records);
  std::size_t bytes = 0;
  for (const auto& entry : history) bytes += entry.size();
  EXPECT_LE(bytes, RemoteEvents::historyMaxBytes);
  EXPECT_GT(bytes + history.front().size(), RemoteEvents::historyMaxBytes) << "one more record would not fit";
  EXPECT_EQ(*JSONValue::parse(history.back())->find("uuid"), JSONValue("U-69"));
  EXPECT_EQ(*JSONValue::parse(history.front())->find("uuid"),
            JSONValue("U-" + std::to_string(70 - static_cast<int>(history.size()))));

  EXPECT_TRUE(RemoteEvents::history({SessionEvent::header(1, at)}).empty());
}

TEST(RemoteEventsPlain, RemovesEscapesAndCarriageReturns) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"\x1b[1;31merror\x1b[0m: x\r\n", "error: x\n"},
      {"\x1b]0;title\x07ok", "ok"},
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"\x1b]0;never ended", "0;never ended"},           // ESC "]" goes as a two-character escape
      {"\x1b]0;a\x1bXb", "0;ab"},                          // ended by ESC but not ESC "\"
      {"\x1b[?25l\x1b[2K\rprogress 50%\r", "progress 50%"},
      {"\x1b[1 q\x1b[=5h", "=5h"},                          // "=" is no parameter: ESC "[" alone is dropped
      {"\x1b[12", "12"},
      {"\x1b(Bx\x1b", "\x1b(Bx\x1b"},                      // "(" is no two-character escape; nor is a lone ESC
      {"\x1b\x1b]0;t\x07[31mred", "red"},                  // the removed command joins ESC and "[31m"
      {"\x1b[\x1b[0m", ""},
      {"a\r\r\nb\n\rc", "a\nb\nc"},
      {"\x1b[31m\r\x1b[0m\r\n", "\n"},
      {"\x1b[0m\r", ""},
      {"한글 \x1b[1m굵게\x1b[22m", "한글 굵게"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoteEvents::plain(c.in), c.out) << testing::PrintToString(c.in);
}

// The four steps as they are described: three regular expressions applied in turn, then CR LF to LF and
// every other CR removed.
std::string plainByRegex(const std::string& text) {
  auto replaceAll = [](const std::string& in, const char* pattern) {
    auto regex = Regex::compile(pattern);
    EXPECT_TRUE(regex.has_value()) << pattern;
    auto matches = (*regex)->findAll(in, 0, RegexLimits{std::chrono::milliseconds(0), {}});
    EXPECT_TRUE(matches.has_value());
    std::string out;
    std::size_t at = 0;
    for (const auto& m : *matches) {
      out.append(in, at, m.begin - at);
      at = m.end;
    }
    out.append(in, at);
    return out;
  };
  std::string s = replaceAll(text, R"(\x1b\][^\x07\x1b]*(?:\x07|\x1b\\))");
  s = replaceAll(s, R"(\x1b\[[0-9;?]*[ -/]*[@-~])");
  s = replaceAll(s, R"(\x1b[@-_])");
  std::string lf;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    lf.push_back(s[i]);
  }
  std::erase(lf, '\r');
  return lf;
}

TEST(RemoteEventsPlain, AgreesWithTheRegularExpressionsOnRandomText) {
  const std::vector<std::string> pieces{"\x1b", "\x1b", "\x1b", "\x07", "\r", "\r", "\n", "[", "[", "]", "]", "\\",
                                        "0", "1", ";", "?", " ", "/", "m", "@", "_", "~", "A", "(", "=", "é", "한"};
  std::mt19937 rng(20270304);
  for (int n = 0; n < 100'000; ++n) {
    std::string text;
    const int length = static_cast<int>(rng() % 24);
    for (int i = 0; i < length; ++i) text += pieces[rng() % pieces.size()];
    const std::string expected = plainByRegex(text);
    ASSERT_EQ(RemoteEvents::plain(text), expected) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace quv
