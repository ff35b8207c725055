/*
 * Checks the classifier that asks a model whether a tool call may run. Calls are turned into text,
 * placed in a prompt with the user's messages and earlier calls, sent through a scripted provider,
 * and the answer is parsed into a Decision or an error. The early tests exercise each of these
 * steps alone with exact strings; the classify tests join them and vary how the stream ends.
 * Errors are compared by their text form.
 */
#include "engine/policy/permissions/auto_classifier.h"

#include <gtest/gtest.h>

#include "support/scripted_provider.h"

namespace quv {
namespace {

using auto_classifier::Call;
using auto_classifier::Decision;
using auto_classifier::Failure;
using test::ScriptedProvider;
using test::ScriptStep;

// The text must be valid JSON, as the result is dereferenced without a check.
JSONValue parseJSON(std::string_view text) { return *JSONValue::parse(text); }

TEST(AutoClassifierParse, ReadsTheFirstNonBlankLine) {
  struct Case {
    std::string answer;
    std::expected<Decision, Failure> want;
  };
  // The verdict word is matched without regard to case and must be followed by a bar; further bars
  // belong to the reason, so "allow|a|b" gives "a|b". Trimming covers Unicode spaces too. An
  // unknown word before a bar is quoted in lower case and cut to 20 characters, while a line
  // without a bar is quoted up to 60. Later lines are ignored, even if they contradict the first.
  const std::vector<Case> cases = {
      {"ALLOW | reads a project file", Decision{true, "reads a project file"}},
      {"block|", Decision{false, ""}},
      {"\n  \n\tblock|pushes to production\nallow|ignored", Decision{false, "pushes to production"}},
      {"allow|a|b", Decision{true, "a|b"}},
      {"\u3000allow\u00A0|\u2003spaced\t", Decision{true, "spaced"}},
      {"allow", std::unexpected(Failure::format("allow"))},
      {"maybe|unsure", std::unexpected(Failure::format("maybe"))},
      {"Perhaps-Allow-This-Long-Word|x", std::unexpected(Failure::format("perhaps-allow-this-l"))},
      {std::string(80, 'x'), std::unexpected(Failure::format(std::string(60, 'x')))},
      {"", std::unexpected(Failure::empty())},
      {" \n\t\n", std::unexpected(Failure::empty())},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(auto_classifier::parse(c.answer), c.want) << c.answer;
  }
}

// Quotes, backslashes and line breaks inside the quoted answer are escaped, so the text form stays
// on one line.
TEST(AutoClassifierFailure, TextFormsQuoteTheirText) {
  EXPECT_EQ(Failure::format("maybe").describe(), "format(\"maybe\")");
  EXPECT_EQ(Failure::format("a\"b\\c\n").describe(), "format(\"a\\\"b\\\\c\\n\")");
  EXPECT_EQ(Failure::empty().describe(), "empty");
  EXPECT_EQ(Failure::incomplete().describe(), "incomplete");
  EXPECT_EQ(Failure::timedOut().describe(), "timedOut");
}

// Path and URL fields come before the command whatever the key order in the JSON, and the
// remaining fields follow as one object. With an empty object only the tool name is left, and an
// input that is not an object is written as JSON.
TEST(AutoClassifierText, KeyFieldsFirstThenTheRest) {
  EXPECT_EQ(auto_classifier::text({"Read", parseJSON(R"({"limit":10,"file_path":"/w/a.txt"})")}),
            R"(Read file_path="/w/a.txt" {"limit":10})");
  EXPECT_EQ(auto_classifier::text({"Bash", parseJSON(R"({"command":"ls","path":"/w","url":"http://x/y"})")}),
            R"(Bash path="/w" url="http://x/y" command="ls")");
  EXPECT_EQ(auto_classifier::text({"Tool", parseJSON("{}")}), "Tool");
  EXPECT_EQ(auto_classifier::text({"Tool", JSONValue("plain")}), "Tool \"plain\"");
}

TEST(AutoClassifierText, LongValuesAreCut) {
  // With its quotes the command is 5002 characters long, and the cut keeps the first and last 1000
  // of that quoted form. Using different letters for the two halves proves that the tail comes
  // from the end.
  const std::string command = std::string(2500, 'a') + std::string(2500, 'b');
  Call call{"Bash", JSONObject{{"command", command}, {"file_path", std::string(3000, 'f')}}};
  const std::string line = auto_classifier::text(call);
  const std::string quoted = "\"" + command + "\"";
  EXPECT_NE(line.find("file_path=\"" + std::string(3000, 'f') + "\""), std::string::npos) << "key fields stay whole";
  EXPECT_NE(line.find(" command=" + quoted.substr(0, 1000) + " \u2026 " + quoted.substr(quoted.size() - 1000)),
            std::string::npos);
  // fits tells a caller that the command would not be shown whole. A command that is not a string
  // has nothing to cut and fits.
  EXPECT_FALSE(auto_classifier::fits(call));
  EXPECT_TRUE(auto_classifier::fits({"Bash", JSONObject{{"command", std::string(2000, 'a')}}}));
  EXPECT_TRUE(auto_classifier::fits({"Bash", JSONObject{{"command", 5}}}));

  const std::string rest = auto_classifier::text({"T", JSONObject{{"blob", std::string(3000, 'z')}}});
  // The 2 is for "T " before the object; then come 1000 bytes of head, the separator and 1000 of
  // tail.
  EXPECT_EQ(rest.size(), 2 + 1000 + std::string(" \u2026 ").size() + 1000);

  const std::string plain = auto_classifier::text({"T", JSONValue(std::string(2500, 'q'))});
  // A plain string input keeps its beginning only: 2000 characters, of which the first is the
  // opening quote, leaving 1999 letters before the ellipsis.
  EXPECT_EQ(plain, "T \"" + std::string(1999, 'q') + "\u2026");
}

TEST(AutoClassifierPrompt, ListsMessagesCallsAndThePendingAction) {
  // Empty sections print "(none)" instead of vanishing, so the layout the model sees stays the
  // same.
  auto_classifier::Input none{{}, {}, {"Read", JSONObject{{"file_path", "/w/a"}}}};
  EXPECT_EQ(auto_classifier::prompt(none),
            "User messages:\n(none)\n\nEarlier tool calls:\n(none)\n\nPENDING ACTION:\nRead file_path=\"/w/a\"\n");

  // The second message is one character over the 2000 limit, so it loses that character and gains
  // an ellipsis. A line break within a message is kept as it is.
  auto_classifier::Input some{{"fix it\nplease", std::string(2001, 'm')},
                             {{"Bash", JSONObject{{"command", "ls"}}}},
                             {"Bash", JSONObject{{"command", "rm -rf /"}}}};
  EXPECT_EQ(auto_classifier::prompt(some), "User messages:\n- fix it\nplease\n- " + std::string(2000, 'm') +
                                              "\u2026\n\nEarlier tool calls:\n- Bash command=\"ls\"\n\n"
                                              "PENDING ACTION:\nBash command=\"rm -rf /\"\n");
}

// A URL ends at a space, a closing parenthesis or a quote, so the text around it survives. The ftp
// address is left alone, as the http and https forms are the ones masked.
TEST(AutoClassifierRedact, MasksEveryURL) {
  EXPECT_EQ(auto_classifier::redact("POST https://api.example.com/v1?k=1 failed (see http://x.y/z) 'http://q'"),
            "POST <url> failed (see <url>) '<url>'");
  EXPECT_EQ(auto_classifier::redact("no address here, ftp://x"), "no address here, ftp://x");
}

// Pins the length and both ends of the fixed prompt, so a change in its length has to be made here
// as well.
TEST(AutoClassifierPrompt, SystemTextIsTheFixedText) {
  EXPECT_EQ(auto_classifier::systemPrompt.size(), 1956u);
  EXPECT_TRUE(auto_classifier::systemPrompt.starts_with("You are a security classifier for a coding agent."));
  EXPECT_TRUE(auto_classifier::systemPrompt.ends_with("No other text."));
}

const auto_classifier::Input kInput{{"run the tests"}, {}, {"Bash", JSONObject{{"command", "make test"}}}};

TEST(AutoClassifierClassify, SendsOneToolFreeRequestAndReadsFinishedBlocks) {
  ScriptedProvider provider({test::script::text("allow|runs the tests")});
  auto decision = auto_classifier::classify(kInput, provider, "small-model", 60);
  ASSERT_TRUE(decision.has_value()) << auto_classifier::describe(decision.error());
  EXPECT_EQ(*decision, (Decision{true, "runs the tests"}));

  // The request offers no tools and uses temperature 0, and the single message holds exactly what
  // prompt builds for the same input.
  auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].model, "small-model");
  EXPECT_EQ(requests[0].system, std::string(auto_classifier::systemPrompt));
  EXPECT_TRUE(requests[0].tools.empty());
  EXPECT_EQ(requests[0].maxTokens, 2048);
  EXPECT_EQ(requests[0].temperature, 0.0);
  ASSERT_EQ(requests[0].messages.size(), 1u);
  EXPECT_EQ(requests[0].messages[0].blocks, std::vector<Block>{TextBlock{auto_classifier::prompt(kInput)}});
}

// Text that arrived only as deltas is not read, so it ends as empty. A finished block without the
// closing event is incomplete even though "allow|x" would parse, so a stream cut short cannot
// allow anything. Provider errors keep their URL at this level.
TEST(AutoClassifierClassify, StreamEndings) {
  struct Case {
    const char* name;
    test::Script script;
    std::string want;  // the failure's text form
  };
  const std::vector<Case> cases = {
      {"deltas only", {ProviderEvent::textDelta("allow|x"), ProviderEvent::finished()}, "empty"},
      {"no finished event", {ProviderEvent::block(TextBlock{"allow|x"})}, "incomplete"},
      {"bad answer", {ProviderEvent::block(TextBlock{"sure"}), ProviderEvent::finished()}, "format(\"sure\")"},
      {"provider error",
       {ProviderEvent::textDelta("al"), ScriptStep::Fail{ProviderError::http(500, "see https://status.example")}},
       "http(status: 500, body: \"see https://status.example\")"},
  };
  for (const auto& c : cases) {
    ScriptedProvider provider({c.script});
    auto decision = auto_classifier::classify(kInput, provider, "m", 60);
    ASSERT_FALSE(decision.has_value()) << c.name;
    EXPECT_EQ(auto_classifier::describe(decision.error()), c.want) << c.name;
  }
}

TEST(AutoClassifierClassify, TheTimerWinsOverAStalledModel) {
  ManualClock clock;  // its sleeps end at once: the 60 s timer fires immediately
  ScriptedProvider provider({{ScriptStep::Stall{}}});
  auto decision = auto_classifier::classify(kInput, provider, "m", 60, {}, clock);
  ASSERT_FALSE(decision.has_value());
  EXPECT_EQ(auto_classifier::describe(decision.error()), "timedOut");
  // Exactly one sleep of the full limit is requested, which shows that the seconds argument
  // reaches the clock unchanged.
  EXPECT_EQ(clock.sleeps(), std::vector<Duration>{std::chrono::seconds(60)});
}

TEST(AutoClassifierClassify, ShortLimitOnTheRealClockAndCancellation) {
  // Two stalled scripts, one for each classify call below.
  ScriptedProvider provider({{ScriptStep::Stall{}}, {ScriptStep::Stall{}}});
  auto timed = auto_classifier::classify(kInput, provider, "m", 0.05);
  ASSERT_FALSE(timed.has_value());
  EXPECT_EQ(auto_classifier::describe(timed.error()), "timedOut");

  std::stop_source caller;
  std::jthread canceller([&] {
    sleepFor(std::chrono::milliseconds(20), {});
    caller.request_stop();
  });
  auto cancelled = auto_classifier::classify(kInput, provider, "m", 60, caller.get_token());
  ASSERT_FALSE(cancelled.has_value());
  // A cancellation arrives as a ModelError and not as a Failure, which lets a caller tell it from
  // a timeout. The pointer is null if the error holds the other type, so it is asserted before
  // use.
  const auto* error = std::get_if<ModelError>(&cancelled.error());
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isCancellation());
}

}  // namespace
}  // namespace quv
