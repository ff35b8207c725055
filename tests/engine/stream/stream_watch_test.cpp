#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/clock.h"
#include "engine/stream/idle_watch.h"
#include "engine/stream/run_registry.h"
#include "engine/stream/stream_idle.h"
#include "engine/stream/stream_pump.h"
#include "support/late_sleeper.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// Becomes ready when the source is stopped.
class StopSeen {
 public:
  explicit StopSeen(std::stop_source& source)
      : future_(promise_.get_future()), callback_(source.get_token(), [this] { promise_.set_value(); }) {}
  bool within(std::chrono::milliseconds t) { return future_.wait_for(t) == std::future_status::ready; }
  bool seen() { return within(0ms); }

 private:
  std::promise<void> promise_;
  std::future<void> future_;
  std::stop_callback<std::function<void()>> callback_;
};

// A clock whose sleeps wait until the test moves time.
std::shared_ptr<ManualClock> waitingClock() { return std::make_shared<ManualClock>(ManualClock::Sleeps::wait); }

struct WatchRig {
  std::shared_ptr<ManualClock> clock = waitingClock();
  IdleWatch watch{10, clock};
  std::stop_source reader;
  StopSeen stopped{reader};
  WatchRig() { watch.setReader(reader); }
  // Moves the clock to `t` seconds after its start.
  int set(double t) { return clock->advance(durationFromSeconds(t) - clock->elapsed()); }
  // The same, then waits until the watchdog has either slept again or fired.
  void moveTo(double t) {
    const auto calls = clock->sleepCalls();
    if (set(t) == 0) return;
    for (int i = 0; i < 500 && !stopped.seen() && !clock->waitForSleeps(calls + 1, 10ms); ++i) {
    }
  }
};

TEST(IdleWatch, FiresAtTheLimitWhenNoLineArrives) {
  WatchRig rig;
  rig.watch.beginWait();
  rig.watch.arm();
  ASSERT_TRUE(rig.clock->waitForSleeps(1));
  rig.moveTo(9.9);
  EXPECT_FALSE(rig.stopped.seen());
  rig.moveTo(10);
  EXPECT_TRUE(rig.stopped.within(5s));
  EXPECT_TRUE(rig.watch.fired());
}

TEST(IdleWatch, FiresAtItsTimeEvenWhenTimeMovedBeforeTheWatchdogSlept) {
  auto clock = std::make_shared<LateSleeper>(10s);
  IdleWatch watch{10, clock};
  std::stop_source reader;
  StopSeen stopped{reader};
  watch.setReader(reader);
  watch.beginWait();
  watch.arm();
  EXPECT_TRUE(stopped.within(5s));
  EXPECT_TRUE(watch.fired());
}

TEST(IdleWatch, ContentMovesTheNextCheckAndOtherLinesDoNot) {
  WatchRig rig;
  rig.watch.beginWait();
  rig.watch.arm();
  ASSERT_TRUE(rig.clock->waitForSleeps(1));
  rig.set(7);  // a line with content at 7 s
  rig.watch.endWait();
  rig.watch.progress();
  rig.watch.beginWait();
  rig.moveTo(10);
  for (double t : {12.0, 14.0, 16.0}) {  // keep-alive lines: handled, but no content
    rig.moveTo(t);
    rig.watch.endWait();
    rig.watch.beginWait();
  }
  rig.moveTo(16.9);
  EXPECT_FALSE(rig.stopped.seen());
  rig.moveTo(17);
  EXPECT_TRUE(rig.stopped.within(5s));
}

TEST(IdleWatch, ContentEveryFiveSecondsNeverFires) {
  WatchRig rig;
  rig.watch.beginWait();
  rig.watch.arm();
  ASSERT_TRUE(rig.clock->waitForSleeps(1));
  for (int t = 5; t <= 60; t += 5) {
    rig.moveTo(t);
    rig.watch.endWait();
    rig.watch.progress();
    rig.watch.beginWait();
  }
  EXPECT_FALSE(rig.stopped.seen());
  EXPECT_FALSE(rig.watch.fired());
}

TEST(IdleWatch, NeverFiresWhileALineIsHandled) {
  WatchRig rig;
  rig.watch.arm();  // no wait under way: a long line is being handled
  ASSERT_TRUE(rig.clock->waitForSleeps(1));
  rig.moveTo(10);
  rig.moveTo(12);
  EXPECT_FALSE(rig.stopped.seen());
  EXPECT_EQ(rig.clock->sleepCalls(), 2u);  // slept the full limit again
  rig.watch.progress();                    // the line, done at 12, carried content
  rig.watch.beginWait();
  rig.moveTo(20);
  EXPECT_FALSE(rig.stopped.seen());
  rig.moveTo(22);
  EXPECT_TRUE(rig.stopped.within(5s));
}

// A keep-alive line handled just when the check comes due: the quiet time is over as its handling ends, not
// a whole limit later.
TEST(IdleWatch, ALineWithoutContentHandledAtTheLimitFiresAsTheNextWaitBegins) {
  WatchRig rig;
  rig.watch.arm();
  ASSERT_TRUE(rig.clock->waitForSleeps(1));
  rig.moveTo(10);
  EXPECT_FALSE(rig.stopped.seen());
  rig.watch.beginWait();
  EXPECT_TRUE(rig.stopped.seen());
  EXPECT_TRUE(rig.watch.fired());
  rig.watch.endWait();
  rig.moveTo(20);  // and it fired once: the watchdog ends without sleeping again
  rig.watch.stop();
  EXPECT_EQ(rig.clock->sleepCalls(), 2u);
}

TEST(IdleWatch, OffLimitStoppedWatchAndLateReader) {
  auto clock = waitingClock();
  for (double limit : {0.0, -5.0}) {
    IdleWatch off(limit, clock);
    off.arm();
    EXPECT_FALSE(off.armed()) << limit;
  }
  {
    IdleWatch stopped(10, clock);
    stopped.stop();
    stopped.arm();
    EXPECT_FALSE(stopped.armed());
  }
  EXPECT_EQ(clock->sleepCalls(), 0u);

  // A reader registered after the watch fired is stopped at once.
  WatchRig rig;
  rig.watch.beginWait();
  rig.watch.arm();
  ASSERT_TRUE(rig.clock->waitForSleeps(1));
  rig.moveTo(10);
  ASSERT_TRUE(rig.stopped.within(5s));
  std::stop_source late;
  rig.watch.setReader(late);
  EXPECT_TRUE(late.stop_requested());
}

TEST(IdleWatch, StopEndsTheWatchdogWithoutFiring) {
  WatchRig rig;
  rig.watch.beginWait();
  rig.watch.arm();
  ASSERT_TRUE(rig.clock->waitForSleeps(1));
  rig.watch.stop();
  rig.set(100);
  EXPECT_FALSE(rig.watch.fired());
  EXPECT_FALSE(rig.stopped.seen());
}

// A parser of a made-up line format: "out:T" is answer text, "ping" is a keep-alive without content (it
// still gives an event), "end" is the end marker, "cut" ends complete but unusable, "bad" is an error.
class FakeParser final : public StreamLineParser {
 public:
  std::expected<std::vector<ProviderEvent>, ModelError> consume(std::string_view line) override {
    if (line.starts_with("out:")) {
      output_ = true;
      noteContent();
      return std::vector{ProviderEvent::textDelta(std::string(line.substr(4)))};
    }
    if (line == "ping") return std::vector{ProviderEvent::usage(Usage{})};
    if (line == "end") {
      noteContent();
      done_ = complete_ = true;
    }
    if (line == "cut") done_ = complete_ = cut_ = true;
    if (line == "bad") return std::unexpected(ModelError(ProviderError::api("overloaded_error", "busy")));
    return std::vector<ProviderEvent>{};
  }
  std::vector<ProviderEvent> finish() override { return {ProviderEvent::finished("end_turn")}; }
  bool hasOutput() const override { return output_; }
  bool done() const override { return done_; }
  bool complete() const override { return complete_; }
  bool cut() const override { return cut_; }
  using StreamLineParser::linesWellFormed;

 private:
  bool output_ = false, done_ = false, complete_ = false, cut_ = false;
};

// Polls a condition another thread brings about (a handshake, not a time-out): true once it holds.
bool waitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 10'000; ++i) {
    if (condition()) return true;
    sleepFor(1ms, {});
  }
  return condition();
}

struct Drained {
  std::vector<ProviderEvent> events;
  std::optional<ModelError> error;
};

Drained drain(ProviderStream& stream) {
  Drained out;
  while (auto e = stream.popFor(10s)) out.events.push_back(std::move(*e.value));
  out.error = stream.error();
  return out;
}

Drained pumpLines(std::vector<std::string> lines, std::optional<ModelError> lineFailure = std::nullopt) {
  auto [lineSink, lineStream] = makeLineStream();
  for (auto& l : lines) lineSink.push(l);
  if (lineFailure) lineSink.fail(*lineFailure); else lineSink.close();
  auto [sink, stream] = makeChannel<ProviderEvent, ModelError>();
  FakeParser parser;
  stream_pump::run(std::move(lineStream), parser, "m1", 10, waitingClock(), sink);
  return drain(stream);
}

TEST(StreamPump, EndsByWhatTheLinesAndTheParserSay) {
  const ModelError truncated = ProviderError::streamCut(StreamEnd::truncated, "m1", 0);
  const ModelError transport = TransportFailure{TransportFailure::Kind::connection, 7, "reset"};
  struct Case {
    std::vector<std::string> lines;
    std::optional<ModelError> lineFailure;
    std::vector<ProviderEvent> events;
    std::optional<ModelError> error;
  };
  const Case cases[] = {
      // complete: the events, then the parser's closing events; lines after the end marker are not read
      {{"out:a", "ping", "out:b", "end", "out:c"}, {},
       {ProviderEvent::textDelta("a"), ProviderEvent::usage({}), ProviderEvent::textDelta("b"),
        ProviderEvent::finished("end_turn")}, {}},
      {{"out:a"}, {}, {ProviderEvent::textDelta("a")}, truncated},
      {{"out:a", "cut"}, {}, {ProviderEvent::textDelta("a")}, truncated},
      {{}, {}, {}, truncated},
      {{"out:a", "bad", "end"}, {}, {ProviderEvent::textDelta("a")}, ProviderError::api("overloaded_error", "busy")},
      {{"out:a"}, transport, {ProviderEvent::textDelta("a")}, transport},
  };
  for (const Case& c : cases) {
    Drained got = pumpLines(c.lines, c.lineFailure);
    EXPECT_EQ(got.events, c.events) << c.lines.size();
    EXPECT_EQ(got.error, c.error) << c.lines.size();
  }
}

// The parser skips its own UTF-8 checks only for lines whose stream promises them well-formed.
TEST(StreamPump, TellsTheParserWhetherItsLinesAreWellFormed) {
  for (const bool wellFormed : {false, true, false}) {
    auto [lineSink, lineStream] = makeLineStream(0, wellFormed);
    lineSink.push("end");
    lineSink.close();
    auto [sink, stream] = makeChannel<ProviderEvent, ModelError>();
    FakeParser parser;
    parser.setLinesWellFormed(!wellFormed);
    stream_pump::run(std::move(lineStream), parser, "m1", 10, waitingClock(), sink);
    EXPECT_EQ(parser.linesWellFormed(), wellFormed);
    EXPECT_FALSE(drain(stream).error);
  }
}

TEST(StreamPump, AStallAfterOutputFailsWithIdleTimeout) {
  auto clock = waitingClock();
  auto [lineSink, lineStream] = makeLineStream();
  ProviderStream stream = stream_pump::start(std::move(lineStream), std::make_unique<FakeParser>(), "m1", 10, clock);
  lineSink.push("out:a");
  auto first = stream.popFor(10s);
  ASSERT_TRUE(first);
  // Handshakes, no timing: the pump waits for the next line (its wait began at this clock time) and the
  // watch sleeps. Then one step of the limit fires the watch.
  ASSERT_TRUE(waitUntil([&] { return lineSink.consumerWaiting(); }));
  ASSERT_TRUE(clock->waitForSleeps(1));
  EXPECT_EQ(clock->advance(10s), 1);
  const Drained got = drain(stream);
  EXPECT_TRUE(got.events.empty());
  EXPECT_EQ(got.error, ModelError(ProviderError::streamCut(StreamEnd::idleTimeout, "m1", 10)));
  EXPECT_EQ(stream_idle::text(*got.error),
            "provider: m1: the model's reply stalled: the stream sent nothing for 10s");
}

TEST(StreamPump, NoWatchBeforeTheFirstLine) {
  auto clock = waitingClock();
  auto [lineSink, lineStream] = makeLineStream();
  ProviderStream stream = stream_pump::start(std::move(lineStream), std::make_unique<FakeParser>(), "m1", 10, clock);
  ASSERT_TRUE(waitUntil([&] { return lineSink.consumerWaiting(); }));
  clock->advance(1000s);
  EXPECT_EQ(clock->sleepCalls(), 0u);
  lineSink.push("out:a");
  lineSink.push("end");
  Drained got = drain(stream);
  EXPECT_EQ(got.events, (std::vector{ProviderEvent::textDelta("a"), ProviderEvent::finished("end_turn")}));
  EXPECT_FALSE(got.error);
}

// A server that keeps the connection busy with keep-alive lines, before any content or after some, is
// cut once it has carried no content for the limit; the keep-alive lines are handed on as they come.
TEST(StreamPump, KeepAliveLinesDoNotHoldOffTheIdleLimit) {
  for (bool contentFirst : {false, true}) {
    SCOPED_TRACE(contentFirst ? "after content" : "before content");
    auto clock = waitingClock();
    auto [lineSink, lineStream] = makeLineStream();
    ProviderStream stream =
        stream_pump::start(std::move(lineStream), std::make_unique<FakeParser>(), "m1", 10, clock);
    lineSink.push(contentFirst ? "out:a" : "ping");
    ASSERT_TRUE(stream.popFor(10s));
    ASSERT_TRUE(waitUntil([&] { return lineSink.consumerWaiting(); }));
    ASSERT_TRUE(clock->waitForSleeps(1));
    for (int t = 2; t < 10; t += 2) {
      clock->advance(2s);
      lineSink.push("ping");
      ASSERT_TRUE(stream.popFor(10s)) << t;  // handled: the pump waits again
      ASSERT_TRUE(waitUntil([&] { return lineSink.consumerWaiting(); }));
    }
    clock->advance(2s);
    const Drained got = drain(stream);
    EXPECT_TRUE(got.events.empty());
    EXPECT_EQ(got.error, ModelError(ProviderError::streamCut(StreamEnd::idleTimeout, "m1", 10)));
    EXPECT_EQ(clock->elapsed(), 10s);
  }
}

TEST(StreamPump, DroppingTheConsumerStopsThePumpAndTheTransfer) {
  auto [lineSink, lineStream] = makeLineStream();
  {
    ProviderStream stream = stream_pump::start(std::move(lineStream), std::make_unique<FakeParser>(), "m1", 10,
                                               Clock::systemShared());
    lineSink.push("out:a");
    ASSERT_TRUE(stream.popFor(10s));
  }
  EXPECT_TRUE(RunRegistry::shared().waitIdle(10s));
  EXPECT_TRUE(lineSink.cancelled());  // the line stream was dropped, which cancels the exchange
}

TEST(StreamIdle, SettingLimitsAndTexts) {
  const std::pair<std::optional<JSONValue>, double> settings[] = {
      {JSONValue(300.9), 300}, {JSONValue(0), 0}, {JSONValue(-1), 180}, {JSONValue(86'401), 180},
      {JSONValue(86'400), 86'400}, {JSONValue("600"), 180}, {std::nullopt, 180}, {JSONValue(nullptr), 180}};
  for (const auto& [setting, want] : settings) {
    EXPECT_EQ(stream_idle::secondsFromSetting(setting), want) << (setting ? setting->jsonString() : "missing");
  }
  for (double bad : {-5.0, std::nan(""), 0.0, -HUGE_VAL, HUGE_VAL}) EXPECT_EQ(stream_idle::normalized(bad), 0);
  EXPECT_EQ(stream_idle::limitFor(std::nullopt), 180);
  EXPECT_EQ(stream_idle::limitFor(2.5), 2.5);

  const std::pair<double, const char*> durations[] = {
      {3661, "1h1m1s"}, {7200, "2h0m0s"}, {180, "3m0s"}, {90, "1m30s"}, {45, "45s"}, {0, "0s"},
      {59.5, "1m0s"},   {3599.4, "59m59s"}, {-3, "0s"}, {0.4, "0s"}};
  for (const auto& [seconds, want] : durations) EXPECT_EQ(stream_idle::durationText(seconds), want) << seconds;

  const ModelError cut = ProviderError::streamCut(StreamEnd::truncated, "m2", 0);
  EXPECT_EQ(stream_idle::text(cut),
            "provider: m2: the model's reply was cut off: the stream closed before its end signal");
  EXPECT_EQ(stream_idle::kind(cut), StreamEnd::truncated);
  const ModelError http = ProviderError::http(500, "x");
  EXPECT_EQ(stream_idle::text(http), std::nullopt);
  EXPECT_EQ(stream_idle::kind(http), std::nullopt);
  EXPECT_EQ(stream_idle::retryNotice("idle_timeout"), "모델 응답이 멈춰 다시 요청합니다");
  EXPECT_EQ(stream_idle::retryNotice("truncated"), "모델 응답이 중간에 끊겨 다시 요청합니다");
}

}  // namespace
}  // namespace quv
