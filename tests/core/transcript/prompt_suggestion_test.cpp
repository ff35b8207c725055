/*
 * Checks the steps that lead to a suggested next user message. mayStart and isOn decide whether to
 * ask, prompt condenses the chat into one text, request wraps that text for the model, ask reads
 * the reply stream into an Answer, and filter keeps or rejects its text. A failed or stopped read
 * gives empty text, which filter turns into no suggestion. The reply streams come from a scripted
 * provider, or from one that stalls so that a stop can be tested from a second thread.
 */
#include "core/transcript/prompt_suggestion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scripted_provider.h"
#include "transcript_fixtures.h"

namespace quv::prompt_suggestion {
namespace {

using test::itemsOf;

ChatItem::Kind user(std::string text) { return ChatItem::User{std::move(text)}; }
ChatItem::Kind answer(std::string text) { return ChatItem::Answer{std::move(text), false}; }

// The count is of units, not bytes: 2000 times a three-byte character makes 6000 bytes.
std::string repeated(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(PromptSuggestion, SystemPromptAndPlaceholder) {
  // The length together with the first and last lines ties the text down without repeating it, so
  // a change of wording has to be made here as well.
  EXPECT_EQ(system.size(), 329u);  // ASCII: one byte per character
  EXPECT_TRUE(system.starts_with("You predict the next message the user will type into a coding assistant CLI.\n"));
  EXPECT_TRUE(system.ends_with("\nNo quotes, no explanation, no markdown. If you are not confident, reply with nothing."));
  EXPECT_EQ(placeholder("run the tests"), "run the tests  (Tab)");
}

TEST(PromptSuggestion, MayStartOnlyWithoutAnActiveGoalOrProposal) {
  goals::GoalSnapshot none;
  EXPECT_TRUE(mayStart(none));
  goals::GoalSnapshot proposal;
  proposal.pending = goals::GoalProposal{};
  EXPECT_FALSE(mayStart(proposal));
  for (auto [status, allowed] : std::vector<std::pair<goals::GoalStatus, bool>>{
           {goals::GoalStatus::active, false},
           {goals::GoalStatus::paused, true},
           {goals::GoalStatus::complete, true},
           {goals::GoalStatus::impossible, true},
           {goals::GoalStatus::blocked, true},
       }) {
    goals::GoalSnapshot snapshot;
    snapshot.record = goals::GoalRecord{};
    snapshot.record->status = status;
    EXPECT_EQ(mayStart(snapshot), allowed) << goals::statusText(status);
    // A waiting proposal blocks a start whatever the status, even the ones that allowed it a
    // moment ago.
    snapshot.pending = goals::GoalProposal{};
    EXPECT_FALSE(mayStart(snapshot));
  }
}

TEST(PromptSuggestion, SwitchInSettings) {
  // Without a value the "ui" key is left out altogether, which tests the default rather than a
  // null.
  const auto with = [](std::optional<JSONValue> value) {
    LoadedSettings settings;
    if (value) settings.merged["ui"] = JSONObject{{"promptSuggestion", *value}};
    return settings;
  };
  EXPECT_TRUE(isOn(with(std::nullopt)));
  // Only a JSON boolean false turns the feature off. The string "false", a null, or a "ui" that is
  // not an object leaves it on.
  EXPECT_TRUE(isOn(with(JSONValue("false"))));
  EXPECT_TRUE(isOn(with(JSONValue(true))));
  EXPECT_TRUE(isOn(with(JSONValue(nullptr))));
  EXPECT_FALSE(isOn(with(JSONValue(false))));
  LoadedSettings notAnObject;
  notAnObject.merged["ui"] = JSONValue(false);
  EXPECT_TRUE(isOn(notAnObject));
}

TEST(PromptSuggestion, PromptTakesTheLastThreeUserMessagesAndTheFinalAnswer) {
  // Of five user messages the last three are used, trimmed. The last answer is blank, so the
  // search goes back to "  final  ". Earlier answers, thinking, notices and tool cards do not
  // appear in the prompt.
  const auto items = itemsOf({user("one"), answer("a1"), user("two"), answer("a2"), user(" three\n"),
                              ChatItem::Thinking{"hmm", false}, answer("a3"), user("four"),
                              ChatItem::Notice{"note"}, answer("a4"), user("five"),
                              ChatItem::Tool{test::card("Bash", ToolCard::Status::done)}, answer("  final  "),
                              answer("   \n")});
  EXPECT_EQ(prompt(items),
            "Conversation so far:\n"
            "\nUser: three\n"
            "\nUser: four\n"
            "\nUser: five\n"
            "\nAssistant: final\n"
            "\nWhat will the user type next?");

  // The answer must come after the last user message; here it comes before, so there is nothing to
  // predict from.
  EXPECT_EQ(prompt(itemsOf({answer("a"), user("only a question")})), std::nullopt);
  EXPECT_EQ(prompt(itemsOf({answer("an answer alone")})), std::nullopt);
  EXPECT_EQ(prompt(itemsOf({user("q"), answer(" \t ")})), std::nullopt);
  EXPECT_EQ(prompt({}), std::nullopt);
  // An empty user message still counts as one of the three.
  EXPECT_EQ(prompt(itemsOf({user("old"), user(""), user("x"), user("y"), answer("z")})),
            "Conversation so far:\n\nUser: \n\nUser: x\n\nUser: y\n\nAssistant: z\n\nWhat will the user type next?");
}

TEST(PromptSuggestion, LongTextsAreCutByScalars) {
  const std::string exact = repeated("가", 2000);
  const std::string longUser = repeated("가", 2000) + repeated("나", 500);
  // Both long texts have 2500 characters and are cut to 2000. The user text keeps its start,
  // losing the 500 at the end, and the answer keeps its end, losing the 500 emoji at the front.
  // The ellipsis is added on top of the 2000.
  const std::string longAnswer = repeated("😀", 500) + repeated("b", 2000);
  EXPECT_EQ(prompt(itemsOf({user(longUser), answer(longAnswer)})),
            "Conversation so far:\n\nUser: " + repeated("가", 2000) + "…\n\nAssistant: …" + repeated("b", 2000) +
                "\n\nWhat will the user type next?");
  // Exactly 2000 characters stay whole with no ellipsis, although they take 6000 bytes.
  EXPECT_EQ(prompt(itemsOf({user(exact), answer(exact)})),
            "Conversation so far:\n\nUser: " + exact + "\n\nAssistant: " + exact + "\n\nWhat will the user type next?");
}

TEST(PromptSuggestion, Request) {
  // The stream test below compares the first request its provider received with this function's
  // result, so the fields checked here hold for that call too.
  const ModelRequest r = request("claude-x", "the prompt");
  EXPECT_EQ(r.model, "claude-x");
  EXPECT_EQ(r.system, std::string(system));
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], (Message{Role::user, {TextBlock{"the prompt"}}}));
  EXPECT_TRUE(r.tools.empty());
  EXPECT_EQ(r.maxTokens, 1024);
  EXPECT_EQ(r.temperature, std::nullopt);
  EXPECT_EQ(r.reasoning, Reasoning{});
  EXPECT_EQ(r.blockText, BlockText::deltasOnly);  // the answer is read from its deltas
}

TEST(PromptSuggestion, Filter) {
  struct Case {
    std::string answer;
    std::optional<std::string> kept;
  };
  // Twenty words in only 39 characters, so the word limit is tested apart from the length limit.
  // The long Korean strings do the reverse: one word each, of 120 and 121 characters.
  const std::string words20 = repeated("w ", 19) + "w";
  // Trimming and quote stripping come first and repeat through nested layers, so the list, quote
  // and heading checks see the bare text. An apostrophe inside stays. Control characters, line
  // breaks among them, reject the whole answer.
  for (const Case& c : std::vector<Case>{
           {"  run the tests \n", "run the tests"},
           {"\u201Cfix the lint errors\u201D", "fix the lint errors"},
           {"\"'`quoted twice`'\"", "quoted twice"},
           {"\u2018 spaced \u2019", "spaced"},
           {"it's fine", "it's fine"},
           {"two\nlines", std::nullopt},
           {"carriage\rreturn", std::nullopt},
           {"- a list item", std::nullopt},
           {"* star", std::nullopt},
           {"> quote", std::nullopt},
           {"# heading", std::nullopt},
           {"```code", "code"},  // grave accents are quotes: stripped before the openings are looked at
           {"-dash without space", "-dash without space"},
           {"\"\"", std::nullopt},
           {"   ", std::nullopt},
           {"", std::nullopt},
           {"tab\tinside", std::nullopt},
           {"next\u0085line", std::nullopt},
           {words20, words20},
           {words20 + " w", std::nullopt},
           {repeated("가", 120), repeated("가", 120)},
           {repeated("가", 121), std::nullopt},
       }) {
    EXPECT_EQ(filter(c.answer), c.kept) << c.answer;
  }
}

TEST(PromptSuggestion, AskReadsTheStream) {
  using test::ScriptedProvider;
  using test::ScriptStep;
  // Each inner list serves one call to ask, in order. Deltas win over a finished text block, which
  // counts only when no delta came. A later usage replaces an earlier one: {1, 1} then {7, 3}
  // gives {7, 3}, not a sum.
  ScriptedProvider provider({
      {ProviderEvent::thinkingDelta("hmm"), ProviderEvent::textDelta("run "), ProviderEvent::textDelta("tests"),
       ProviderEvent::block(TextBlock{"ignored while deltas came"}), ProviderEvent::finished("end_turn")},
      {ProviderEvent::block(ThinkingBlock{"t", std::nullopt}), ProviderEvent::block(TextBlock{"from the block"}),
       ProviderEvent::usage(Usage{10, 2}), ProviderEvent::finished()},
      {ProviderEvent::usage(Usage{1, 1}), ProviderEvent::textDelta("x"), ProviderEvent::usage(Usage{7, 3})},
      {ProviderEvent::textDelta("half an answer"), ProviderEvent::usage(Usage{4, 4}),
       ScriptStep::Fail{TransportFailure{TransportFailure::Kind::connection, 56, "recv", 0}}},
  });
  EXPECT_EQ(ask(provider, "m", "p"), (Answer{"run tests", std::nullopt}));
  EXPECT_EQ(ask(provider, "m", "p"), (Answer{"from the block", Usage{10, 2}}));
  EXPECT_EQ(ask(provider, "m", "p"), (Answer{"x", Usage{7, 3}}));
  const Answer failed = ask(provider, "m", "p");
  // The half answer is thrown away on failure, but the usage reported before it is kept.
  EXPECT_EQ(failed, (Answer{"", Usage{4, 4}}));
  EXPECT_EQ(filter(failed.text), std::nullopt);
  EXPECT_EQ(ask(provider, "m", "p"), (Answer{"", std::nullopt}));  // an empty, finished stream
  const auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0], request("m", "p"));
}

// A provider that sends one delta and then stalls, keeping its end so the test sees the reader wait and
// the cancellation arrive.
class StallingProvider final : public ModelProvider {
 public:
  // Runs on the reader's thread while the test polls sink() from its own, hence the lock around
  // the stored sink.
  ProviderStream stream(ModelRequest) override {
    auto [sink, receiver] = makeChannel<ProviderEvent, ModelError>();
    sink.push(ProviderEvent::textDelta("half"));
    std::lock_guard guard(lock_);
    sink_ = sink;
    // A structured binding is not moved implicitly on return, so without the move this would ask
    // for a copy.
    return std::move(receiver);
  }
  // Empty until stream has been called, which the polling loop must allow for.
  std::optional<ProviderSink> sink() const {
    std::lock_guard guard(lock_);
    return sink_;
  }

 private:
  mutable std::mutex lock_;
  std::optional<ProviderSink> sink_;
};

TEST(PromptSuggestion, AStopEndsAStalledReadAtOnceAndCancelsTheProvider) {
  StallingProvider provider;
  std::stop_source stop;
  std::optional<Answer> got;
  // Declared after everything its lambda refers to, so on an early return the thread is joined
  // before those objects are destroyed.
  std::jthread reader([&] { got = ask(provider, "m", "p", stop.get_token()); });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits until the reader is really blocked on the channel; a stop sent sooner would not test
  // waking a stalled read. The time limit keeps the loop from running forever.
  while (!(provider.sink() && provider.sink()->consumerWaiting()) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The loop may also have ended by running out of time, so the condition is checked again.
  ASSERT_TRUE(provider.sink() && provider.sink()->consumerWaiting());
  const auto stoppedAt = std::chrono::steady_clock::now();
  stop.request_stop();
  // The join must come before got is read, since the other thread writes it without a lock.
  reader.join();
  // The stop wakes the waiting read itself; the bound only keeps a hang from passing on a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(5));
  // The delta "half" had already been sent, yet a stopped read returns no part of it.
  EXPECT_EQ(got, (Answer{"", std::nullopt}));
  EXPECT_TRUE(provider.sink()->cancelled());
}

}  // namespace
}  // namespace quv::prompt_suggestion
