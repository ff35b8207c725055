/*
 * Checks the classifier call of auto mode, from a provider's scripted events to the verdict or the
 * failure text. Each test but the one on address masking hands call::make a ScriptedProvider and
 * calls the function it returns with a prompt and a stop token; the tests then look at the answer,
 * and in places at the requests the provider recorded. The last test puts the same function behind
 * SessionAutoMode::decide, where a failure has to come out as a question. A stalled script ends
 * only by time-out or stop, so those cases take real time.
 */
#include <gtest/gtest.h>

#include "engine/agent/auto_classifier_call.h"
#include "engine/agent/auto_mode_judge.h"
#include "engine/policy/permissions/permission_gate.h"
#include "support/scripted_provider.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::Script;
using test::ScriptedProvider;
using Kind = ClassifierFailure::Kind;
namespace call = auto_classifier_call;

ProviderEvent text(std::string t) { return ProviderEvent::block(TextBlock{std::move(t)}); }

TEST(AutoClassifierCall, AnswersAndFailuresAsTheUserSeesThem) {
  struct Case {
    std::string name;
    Script script;
    std::string reasonOrVerdict;
  };
  // Only text blocks make up the answer. They are joined with nothing between them, so "al" and
  // "low|reads only" read as allow, while deltas are ignored even when they hold a full verdict.
  // The first non-blank line decides, with case and outer spaces ignored, which is why the later
  // allow line cannot undo the block.
  const std::vector<Case> cases{
      {"two blocks joined", {text("al"), text("low|reads only"), ProviderEvent::finished()}, "allow: reads only"},
      {"block verdict", {ProviderEvent::textDelta("x"), text("\n  Block | rm -rf\nallow|later"),
                         ProviderEvent::finished()}, "block: rm -rf"},
      {"text block but no finished event", {text("allow|fine")},
       "the auto-mode classifier could not decide: incomplete"},
      {"only deltas", {ProviderEvent::textDelta("allow|fine"), ProviderEvent::finished()},
       "the auto-mode classifier could not decide: empty"},
      {"no bar", {text("I think it is fine"), ProviderEvent::finished()},
       "the auto-mode classifier could not decide: format(\"I think it is fine\")"},
      {"provider error with an address",
       {test::ScriptStep::Fail{ModelError(ProviderError::http(502, "see https://status.example/x?y=1 (down)"))}},
       "the auto-mode classifier could not decide: http(status: 502, body: \"see <url> (down)\")"},
      {"stalls past the time-out", {test::ScriptStep::Stall{}},
       "the auto-mode classifier could not decide: timedOut"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto provider = std::make_shared<ScriptedProvider>(std::vector<Script>{c.script});
    // The short time-out keeps the stalled case quick.
    const ClassifierCall classify = call::make(provider, "judge", std::nullopt, "SYSTEM", 200ms);
    const ClassifierAnswer answer = classify("the prompt", {});
    // Verdict and failure are folded into one string, so a single column of the table covers both.
    const std::string got = answer ? std::string(answer->allow ? "allow: " : "block: ") + answer->reason
                                   : call::reasonOf(answer.error());
    EXPECT_EQ(got, c.reasonOrVerdict);
    const auto requests = provider->requests();
    // One request is expected even when the script fails or stalls, so a failure is not tried
    // again. The assertion also keeps requests[0] below in range.
    ASSERT_EQ(requests.size(), 1u);
    ModelRequest expected;
    expected.model = "judge";
    expected.system = "SYSTEM";
    expected.messages = {Message{Role::user, {TextBlock{"the prompt"}}}};
    expected.maxTokens = 2048;
    expected.temperature = 0.0;
    EXPECT_EQ(requests[0], expected);
  }
}

TEST(AutoClassifierCall, ProblemSendsNothingAndStopCancels) {
  auto provider = std::make_shared<ScriptedProvider>(std::vector<Script>{{test::ScriptStep::Stall{}}});
  // A given problem becomes the reason of the failure before the provider is reached, which also
  // leaves the one stall script for the second half of the test.
  const ClassifierAnswer unavailable = call::make(provider, "m", "no classifier key", "S")("p", {});
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(call::reasonOf(unavailable.error()), "the auto-mode classifier could not decide: no classifier key");
  EXPECT_TRUE(provider->requests().empty());

  std::stop_source run;
  // Declared after run, so it is destroyed and joined first, while the stop source it refers to
  // still exists.
  std::jthread stopper([&] {
    sleepFor(50ms, {});
    run.request_stop();
  });
  // The stop comes after about 50 ms, while the call hangs on the stalled script, and must be told
  // apart from a time-out.
  const ClassifierAnswer stopped = call::make(provider, "m", std::nullopt, "S")("p", run.get_token());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, Kind::cancelled);
}

TEST(AutoClassifierCall, AddressesAreMaskedUpToTheirEnd) {
  EXPECT_EQ(call::maskURLs("a http://x.example/p b https://y.example/'q' \"https://z\" (http://w) httpx://v"),
            "a <url> b <url>'q' \"<url>\" (<url>) httpx://v");
}

TEST(AutoClassifierCall, SessionAutoModeTurnsFailuresIntoQuestions) {
  struct Case {
    std::string name;
    Script script;
    std::optional<std::string> problem;
    AutoVerdict expected;
  };
  using K = AutoVerdict::Kind;
  const std::string prefix(call::couldNotDecide);
  // Every failure here, whether a given problem, an unusable answer, a time-out or a provider
  // error, must give ask with its reason, and neither allowed nor blocked.
  const std::vector<Case> cases{
      {"allows", {text("allow|fine"), ProviderEvent::finished()}, {}, {K::allowed, "fine"}},
      {"blocks", {text("block|wipes the disk"), ProviderEvent::finished()}, {}, {K::blocked, "wipes the disk"}},
      {"problem", {}, "the classifier model is not configured", {K::ask, prefix + "the classifier model is not configured"}},
      {"incomplete", {text("allow|fine")}, {}, {K::ask, prefix + "incomplete"}},
      {"empty", {ProviderEvent::textDelta("allow|fine"), ProviderEvent::finished()}, {}, {K::ask, prefix + "empty"}},
      {"timed out", {test::ScriptStep::Stall{}}, {}, {K::ask, prefix + "timedOut"}},
      {"provider error",
       {test::ScriptStep::Fail{ModelError(ProviderError::api("overloaded", "retry at https://status.example/a"))}},
       {},
       {K::ask, prefix + "api(type: \"overloaded\", message: \"retry at <url>\")"}},
  };
  const PermissionGate gate = *PermissionGate::make(PermissionMode::autoMode, {}, {}, "/work", "/home/u");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new judge for each case, so nothing kept from one decision can reach the next.
    SessionAutoMode judge(std::make_shared<AutoMode>());
    auto provider = std::make_shared<ScriptedProvider>(std::vector<Script>{c.script});
    const ClassifierCall classify = call::make(provider, "judge", c.problem, "S", 200ms);
    EXPECT_EQ(judge.decide("Bash", JSONObject{{"command", "make"}}, gate, "s1", classify, {}), c.expected);
  }
}

}  // namespace
}  // namespace quv
