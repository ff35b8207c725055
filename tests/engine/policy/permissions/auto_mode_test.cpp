/*
 * Checks the session logic around the classifier: when an earlier allow is reused, when repeated
 * blocks switch auto mode off, and what happens when classification fails. Most tests call
 * AutoMode::decide with a FakeClassifier, whose queue supplies the answers and whose record shows
 * how often and with what input it was asked. The remaining tests cover the two strings that
 * govern reuse: the key of a call and the scope it was allowed in. An answer is reused only while
 * both match and no user message has come in between.
 */
#include "engine/policy/permissions/auto_mode.h"

#include <gtest/gtest.h>

#include "support/scripted_provider.h"

namespace quv {
namespace {

using auto_classifier::Call;
using auto_classifier::Decision;
using auto_classifier::Failure;
using Verdict = AutoMode::Verdict;

// A classifier that answers from a queue and records what it was shown.
struct FakeClassifier {
  // Taken in call order; at() throws if a test causes more classifications than it supplied
  // answers for.
  std::vector<std::expected<Decision, auto_classifier::Error>> answers;
  std::vector<auto_classifier::Input> seen;
  std::function<void()> during;  // runs while the "model" works, with no lock held

  // The returned function holds a pointer to this object, so the classifier must outlive it and
  // stay in place. Fields set later, such as during, still take effect.
  AutoMode::Classify fn() {
    return [this](const auto_classifier::Input& input) -> std::expected<Decision, auto_classifier::Error> {
      seen.push_back(input);
      auto answer = answers.at(seen.size() - 1);
      // Runs after the answer has been picked, because it may call decide again. The nested call
      // then takes the next answer, and the outer one keeps its own.
      if (during) during();
      return answer;
    };
  }
};

std::expected<Decision, auto_classifier::Error> allow(std::string r) { return Decision{true, std::move(r)}; }
std::expected<Decision, auto_classifier::Error> block(std::string r) { return Decision{false, std::move(r)}; }

PermissionGate gateAt(std::string workingDir, std::string homeDir = "/home/u") {
  PermissionGate gate;
  gate.workingDir = std::move(workingDir);
  gate.homeDir = std::move(homeDir);
  return gate;
}

const Call kCall{"Edit", JSONObject{{"file_path", "/w/a.txt"}}};
// Same form as rememberKey builds: tool name, a zero character, then the input as JSON. The zero
// is added as a char because a "\0" literal would append nothing. It reads kCall, which must stay
// defined above it.
const std::optional<std::string> kKey = std::string("Edit") + '\0' + kCall.input.jsonString();

TEST(AutoModeRemember, SameCallIsAnsweredFromMemoryUntilAUserMessage) {
  AutoMode mode;
  FakeClassifier classifier{{allow("edits a project file"), allow("again")}};
  auto fn = classifier.fn();
  EXPECT_EQ(mode.decide(kCall, kKey, "s", fn), Verdict::allowed("edits a project file"));
  // The second answer comes from memory, marked by the suffix, and the classifier is not asked. A
  // user message ends the reuse, since it may change what the user wants.
  EXPECT_EQ(mode.decide(kCall, kKey, "s", fn),
            Verdict::allowed("edits a project file (allowed earlier in this session)"));
  EXPECT_EQ(classifier.seen.size(), 1u);

  mode.noteUser("now something else");
  EXPECT_EQ(mode.decide(kCall, kKey, "s", fn), Verdict::allowed("again"));
  EXPECT_EQ(classifier.seen.size(), 2u);
}

// A new scope makes the classifier run again for the same key. A call without a key neither reads
// the memory nor writes to it, which is why the last decide returns "b" and not "c".
TEST(AutoModeRemember, AChangedScopeOrAMissingKeyClassifiesAgain) {
  AutoMode mode;
  FakeClassifier classifier{{allow("a"), allow("b"), allow("c"), allow("d")}};
  auto fn = classifier.fn();
  mode.decide(kCall, kKey, "scope-1", fn);
  EXPECT_EQ(mode.decide(kCall, kKey, "scope-2", fn), Verdict::allowed("b"));
  EXPECT_EQ(mode.decide(kCall, std::nullopt, "scope-2", fn), Verdict::allowed("c"));
  EXPECT_EQ(mode.decide(kCall, kKey, "scope-2", fn).reason, "b (allowed earlier in this session)");
  EXPECT_EQ(classifier.seen.size(), 3u);
}

// Each case changes the session while the classifier is still working. The answer is returned to
// its caller but must not be stored, because it was given under conditions that no longer hold.
TEST(AutoModeRemember, LateAnswersAreNotRemembered) {
  struct Case {
    const char* name;
    std::function<void(AutoMode&, const AutoMode::Classify&)> meanwhile;
  };
  const std::vector<Case> cases = {
      {"a user message arrived", [](AutoMode& m, const AutoMode::Classify&) { m.noteUser("stop that"); }},
      {"the mode changed",
       [](AutoMode& m, const AutoMode::Classify& fn) {
         m.decide({"Read", JSONObject{}}, std::nullopt, "scope-after-mode-change", fn);
       }},
  };
  for (const auto& c : cases) {
    AutoMode mode;
    FakeClassifier classifier{{allow("late"), allow("inner"), allow("fresh")}};
    auto fn = classifier.fn();
    bool once = false;
    classifier.during = [&] {
      // The second case calls decide from inside the callback, which runs the classifier and thus
      // this callback again; without the flag it would recurse.
      if (once) return;
      once = true;
      c.meanwhile(mode, fn);
    };
    EXPECT_EQ(mode.decide(kCall, kKey, "scope-before", fn), Verdict::allowed("late")) << c.name;
    // The nested call has no key, so it cannot add an entry either, and the count must stay at 0.
    EXPECT_EQ(mode.rememberedCount(), 0u) << c.name;
  }
}

// Calls go without a key so that each one reaches the classifier. Blocks 1 and 2 are followed by
// an allow, which sets the row back to 0; blocks 3, 4 and 5 then make the row of three.
TEST(AutoModeTrips, ThreeInARowSwitchesAutoOffOnce) {
  AutoMode mode;
  std::vector<AutoMode::Trip> trips;
  mode.setOnTrip([&](const AutoMode::Trip& trip) { trips.push_back(trip); });
  FakeClassifier classifier{{block("1"), block("2"), allow("ok"), block("3"), block("4"), block("5")}};
  auto fn = classifier.fn();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(mode.decide(kCall, std::nullopt, "s", fn).kind, Verdict::Kind::blocked);
  EXPECT_EQ(mode.decide(kCall, std::nullopt, "s", fn), Verdict::allowed("ok")) << "an allow restarts the row";
  EXPECT_EQ(mode.decide(kCall, std::nullopt, "s", fn), Verdict::blocked("3"));
  EXPECT_EQ(mode.decide(kCall, std::nullopt, "s", fn), Verdict::blocked("4"));
  EXPECT_TRUE(trips.empty());
  EXPECT_EQ(mode.decide(kCall, std::nullopt, "s", fn), Verdict::blocked("5")) << "the tripping call is blocked";
  EXPECT_EQ(trips, (std::vector<AutoMode::Trip>{{AutoMode::Trip::Kind::inARow, "3 blocks in a row"}}));
  EXPECT_TRUE(mode.tripped());

  EXPECT_EQ(mode.decide(kCall, kKey, "s", fn), Verdict::ask("auto is off for this session after repeated blocks"));
  // Six answers were used before this last decide, so an unchanged count proves that a tripped
  // mode asks the user without running the classifier.
  EXPECT_EQ(classifier.seen.size(), 6u);
}

TEST(AutoModeTrips, TwentyInAllAndResetStartsAgain) {
  AutoMode mode;
  std::vector<AutoMode::Trip> trips;
  mode.setOnTrip([&](const AutoMode::Trip& trip) { trips.push_back(trip); });
  FakeClassifier classifier;
  // Two blocks and an allow, repeated, keep the row below three, so that only the session total
  // can trip. Nine rounds give 18 blocks and two more calls reach 20, on call 29 of the 60
  // prepared.
  for (int i = 0; i < 20; ++i) {
    classifier.answers.push_back(block("b"));
    classifier.answers.push_back(block("b"));
    classifier.answers.push_back(allow("a"));
  }
  auto fn = classifier.fn();
  mode.noteUser("first message");
  mode.noteCall("Bash", JSONObject{{"command", "ls"}});
  int blocks = 0;
  while (!mode.tripped()) {
    auto verdict = mode.decide(kCall, std::nullopt, "s", fn);
    if (verdict.kind == Verdict::Kind::blocked) ++blocks;
    // Ends the loop if the mode fails to trip at 20 blocks.
    ASSERT_LE(blocks, 20);
  }
  EXPECT_EQ(blocks, 20);
  EXPECT_EQ(trips, (std::vector<AutoMode::Trip>{{AutoMode::Trip::Kind::inSession, "20 blocks in this session"}}));

  mode.reset();
  EXPECT_FALSE(mode.tripped());
  classifier.answers.push_back(block("after reset"));
  classifier.answers.push_back(block("second"));
  const std::size_t before = classifier.seen.size();
  // The fake picks its answer by the number of calls seen so far, so the new answers go in at that
  // index, ahead of those left over from the loop.
  classifier.answers.insert(classifier.answers.begin() + static_cast<long>(before), {block("r1"), block("r2")});
  EXPECT_EQ(mode.decide(kCall, std::nullopt, "s", fn), Verdict::blocked("r1"));
  EXPECT_EQ(mode.decide(kCall, std::nullopt, "s", fn), Verdict::blocked("r2"));
  EXPECT_FALSE(mode.tripped()) << "both counters start from 0";
  // Reset clears the trip and the counters but keeps the conversation: the classifier still sees
  // the earlier message and tool call.
  EXPECT_EQ(classifier.seen.back().userMessages, std::vector<std::string>{"first message"});
  ASSERT_EQ(classifier.seen.back().history.size(), 1u);
  EXPECT_EQ(classifier.seen.back().history[0].tool, "Bash");
}

TEST(AutoModeFailures, AFailedClassificationAsksAndCountsNothing) {
  AutoMode mode;
  // Two failures followed by blocks. Had a failure counted as a block, the first real block would
  // already have completed a row of three.
  FakeClassifier classifier{{std::unexpected(auto_classifier::Error(Failure::format("sure"))),
                             std::unexpected(auto_classifier::Error(
                                 ModelError(ProviderError::http(502, "bad gateway at https://api.example.com/v1")))),
                             block("1"), block("2"), block("3")}};
  auto fn = classifier.fn();
  EXPECT_EQ(mode.decide(kCall, kKey, "s", fn),
            Verdict::ask("the auto-mode classifier could not decide: format(\"sure\")"));
  auto verdict = mode.decide(kCall, kKey, "s", fn);
  EXPECT_EQ(verdict.kind, Verdict::Kind::ask);
  EXPECT_TRUE(verdict.reason.starts_with("the auto-mode classifier could not decide: ")) << verdict.reason;
  // The URL in the provider's error must be masked before the text becomes a reason. The check
  // looks at parts of the text because the wording in between is not pinned here.
  EXPECT_EQ(verdict.reason.find("https://"), std::string::npos) << verdict.reason;
  EXPECT_NE(verdict.reason.find("<url>"), std::string::npos) << verdict.reason;
  EXPECT_EQ(mode.rememberedCount(), 0u);
  mode.decide(kCall, kKey, "s", fn);
  mode.decide(kCall, kKey, "s", fn);
  EXPECT_FALSE(mode.tripped()) << "failures do not count towards a row";
}

// Runs the real classify on a scripted stream, so parsing and the fallback to asking are tested
// together. The answer has no bar and is therefore a format failure, however agreeable it sounds.
TEST(AutoModeFailures, AMalformedAnswerFromARealStreamBecomesAnAsk) {
  test::ScriptedProvider provider({test::script::text("certainly, go ahead")});
  AutoMode mode;
  auto verdict = mode.decide(kCall, kKey, "s", [&](const auto_classifier::Input& input) {
    return auto_classifier::classify(input, provider, "m", 60);
  });
  EXPECT_EQ(verdict, Verdict::ask("the auto-mode classifier could not decide: format(\"certainly, go ahead\")"));
}

// The memory holds 512 entries. Adding one more does not push out the oldest but empties
// everything first, leaving just the new key.
TEST(AutoModeRemember, TheMemoryIsEmptiedWhenFull) {
  AutoMode mode;
  FakeClassifier classifier;
  for (int i = 0; i < 513; ++i) classifier.answers.push_back(allow("ok"));
  auto fn = classifier.fn();
  for (int i = 0; i < 512; ++i) {
    mode.decide(kCall, "key-" + std::to_string(i), "s", fn);
  }
  EXPECT_EQ(mode.rememberedCount(), 512u);
  mode.decide(kCall, std::string("key-new"), "s", fn);
  EXPECT_EQ(mode.rememberedCount(), 1u);
}

TEST(AutoModeKeys, OnlyCallsInsideTheWorkingFolderAreRemembered) {
  struct Case {
    std::string workingDir;
    std::string input;
    bool remembered;
  };
  // A path must resolve inside the working folder. "sub/../b" stays in it, "../x" leaves it, and
  // "/wx/a" merely shares the letters of "/w". A path that is not a string gives no key, while an
  // empty one is passed over and the other path fields still count, so "cwd" at /etc refuses.
  // "~/notes" becomes /home/u/notes, which lies within /home but not within /home/u/p. Inputs
  // without a path field get a key.
  const std::vector<Case> cases = {
      {"/w", R"({"file_path":"/w/a.txt"})", true},
      {"/w", R"({"file_path":"../x"})", false},
      {"/w", R"({"file_path":"sub/../b"})", true},
      {"/w", R"({"file_path":"/w"})", true},
      {"/w", R"({"file_path":"/wx/a"})", false},
      {"/w", R"({"path":5})", false},
      {"/w", R"({"path":"","file_path":"/w/a"})", true},
      {"/w", R"({"path":"","cwd":"/etc"})", false},
      {"/home/u", R"({"path":"~/notes"})", true},
      {"/home", R"({"path":"~/notes"})", true},
      {"/home/u/p", R"({"path":"~/notes"})", false},
      {"/", R"({"directory":"/etc/passwd"})", true},
      {"/w", R"({"command":"ls"})", true},
      {"/w", R"({})", true},
      {"/w", R"("text input")", true},
  };
  for (const auto& c : cases) {
    const JSONValue input = *JSONValue::parse(c.input);
    auto key = AutoMode::rememberKey("Tool", input, gateAt(c.workingDir));
    EXPECT_EQ(key.has_value(), c.remembered) << c.workingDir << " " << c.input;
    if (key) {
      EXPECT_EQ(*key, std::string("Tool") + '\0' + input.jsonString());
    }
  }
}

TEST(AutoModeKeys, ScopeNamesSessionModeAndEveryRuleList) {
  auto gate = PermissionGate::make(PermissionMode::autoMode, PermissionRules{{"Bash(ls:*)", "Read"}, {"Edit"}, {}},
                                   {"WebFetch(domain:x.y)"}, "/w", "/h");
  ASSERT_TRUE(gate.has_value());
  const std::string scope = AutoMode::scope("sid", *gate);
  using namespace std::string_literals;
  // Zero characters separate the fields and \x01 separates rules within a list. The empty third
  // list keeps its place, seen as two zeros in a row, so moving a rule to another list changes the
  // scope. The s suffix is needed because a plain literal would end at the first zero.
  EXPECT_EQ(scope, "sid\0auto\0Bash(ls:*)\x01Read\0Edit\0\0WebFetch(domain:x.y)"s);
  auto other = *gate;
  // Changing nothing but the mode must give a different scope, so an allow remembered in one mode
  // is not reused in another.
  other.mode = PermissionMode::acceptEdits;
  EXPECT_NE(AutoMode::scope("sid", other), scope);
}

}  // namespace
}  // namespace quv
