// The desired label set, which desired labels GitLab misses and the plan of each: the edge cases as tables.
#include <gtest/gtest.h>

#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/setup/setup_labels.h"

namespace quv::workflow {
namespace {

using namespace WorkflowSetupLabels;
using Strings = std::vector<std::string>;

// A taxonomy with one entry per family, `issue_types` replaced when given.
JObject taxonomy(std::string_view issueTypes = R"(["feature"])", std::string_view components = R"(["core"])") {
  // The two arguments are pasted in as raw JSON, so a case can put null, an object or an empty
  // list where a list belongs. The other four families stay valid, so a failure can be traced to
  // the argument. Entries come in both accepted forms, a bare string and an object with an id.
  const std::string text = std::string(R"({"issue_types":)") + std::string(issueTypes) +
                           R"(,"components":)" + std::string(components) +
                           R"(,"quality_attributes":[{"id":"speed"}],"priorities":["p1"],"severities":["s1"],)"
                           R"("risk_levels":[{"id":"low","title":"Low"}]})";
  auto value = JSONV::decode(text);
  EXPECT_TRUE(value.has_value()) << text;
  return *value->object();
}

// Keeps the order of the labels, so comparing the result checks their order as well.
Strings names(const std::vector<Label>& labels) {
  Strings out;
  for (const Label& label : labels) out.push_back(label.name);
  return out;
}

TEST(LabelSet, DesiredOrderColoursAndDescriptions) {
  // An empty agent list is valid: the set then opens with validation:passed, which comes from no
  // taxonomy family.
  auto none = desired(taxonomy(), {});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(names(*none), (Strings{"validation:passed", "type::feature", "component::core", "quality::speed",
                                   "priority::p1", "severity::s1", "risk::low"}));
  EXPECT_EQ(none->front(), (Label{"validation:passed", "#2da160", "validation: passed"}));
  EXPECT_EQ(none->at(1), (Label{"type::feature", "#1f75cb", "type: feature"}));
  // The entry's title "Low" is not used; name and description are both built from the id "low".
  EXPECT_EQ(none->back(), (Label{"risk::low", "#d9534f", "risk: low"}));

  // Agents are passed as ZZ01, AB12 and come out sorted, ahead of validation:passed.
  auto agents = desired(taxonomy(), {"ZZ01", "AB12"});
  ASSERT_TRUE(agents.has_value());
  EXPECT_EQ(agents->at(0), (Label{"agent::AB12", "#5843ad", "agent: AB12"}));
  EXPECT_EQ(agents->at(1).name, "agent::ZZ01");
  EXPECT_EQ(agents->at(2).name, "validation:passed");
}

TEST(LabelSet, DesiredFailures) {
  // issueTypes and components hold JSON text for taxonomy(), not plain ids.
  struct Case {
    std::vector<std::string> agents;
    std::string issueTypes;
    std::string components;
    std::string message;
  };
  // A family that is null, empty or no list gives one message; an entry whose id is absent, empty
  // or not a string gives another. Names are compared after the prefix is added and without regard
  // to case, so "Feature" and "feature" collide, as do an object and a bare string with the same
  // id.
  const std::vector<Case> cases = {
      {{"AB12", "AB12"}, R"(["feature"])", R"(["core"])", "라벨 이름이 겹친다: agent::AB12"},
      // The first broken family decides, even with a later one broken too.
      {{}, R"(["feature"])", "[]", "분류학 components 목록이 없거나 비어 있다"},
      {{}, R"({"id":"feature"})", "[]", "분류학 issue_types 목록이 없거나 비어 있다"},
      {{}, "null", R"(["core"])", "분류학 issue_types 목록이 없거나 비어 있다"},
      {{}, R"([{"id":"feature"},"feature"])", R"(["core"])", "라벨 이름이 겹친다: type::feature"},
      {{}, R"(["Feature","feature"])", R"(["core"])", "라벨 이름이 겹친다: type::feature"},
      {{}, R"([{"id":7}])", R"(["core"])", "분류학 issue_types에 id가 없는 항목이 있다"},
      {{}, R"([{}])", R"(["core"])", "분류학 issue_types에 id가 없는 항목이 있다"},
      {{}, R"([""])", R"(["core"])", "분류학 issue_types에 id가 없는 항목이 있다"},
      {{}, R"([3])", R"(["core"])", "분류학 issue_types에 id가 없는 항목이 있다"},
  };
  for (const Case& c : cases) {
    auto got = desired(taxonomy(c.issueTypes, c.components), c.agents);
    ASSERT_FALSE(got.has_value()) << c.issueTypes;
    EXPECT_EQ(got.error().description(), c.message) << c.issueTypes << " " << c.components;
  }
  // An id is used as written.
  auto spaced = desired(taxonomy(R"([" Feature "])"), {});
  ASSERT_TRUE(spaced.has_value());
  // The spaces and the capital survive behind the prefix; case is ignored for the duplicate check,
  // not changed in the name.
  EXPECT_EQ(spaced->at(1).name, "type:: Feature ");
}

TEST(LabelSet, MissingAndPlan) {
  const std::vector<Label> wanted = {{"type::feature", "#1f75cb", "type: feature"},
                                     {"component::core", "#6699cc", "component: core"},
                                     {"priority::p1", "#e99695", "priority: p1"},
                                     {"risk::low", "#d9534f", "risk: low"},
                                     {"severity::s1", "#f9a825", "severity: s1"}};
  // items follows the order of wanted; left empty, it stands for State::create with no detail for
  // each label.
  struct Case {
    std::vector<Existing> existing;
    Strings missing;
    std::vector<std::pair<State, std::string>> items;
  };
  // In the second row "Type::Feature" matches type::feature without regard to case, so it is not
  // missing but differs in name, colour and description. "#6699CC" and a trailing newline count as
  // equal. An empty colour differs and leaves nothing after the word for colour. RISK::LOW
  // replaces the exact risk::low before it, so the name is reported as different. Only
  // severity::s1 has no match and is to be created.
  const std::vector<Case> cases = {
      {{}, names(wanted), {}},
      {{{"Type::Feature", "#FF0000", "other", false},
        {"component::core", "#6699CC", "component: core\n", false},
        {"priority::p1", "", "priority: p1", true},
        {"risk::low", "#d9534f", "risk: low", true},  // a group label counts
        {"RISK::LOW", "#d9534f", "risk: low", false}},  // a later label of the same folded name replaces
       {"severity::s1"},
       {{State::differs, R"(이름 "Type::Feature", 색 #FF0000, 설명 "other")"},
        {State::exists, ""},
        {State::differs, "색 "},
        {State::differs, R"(이름 "RISK::LOW")"},
        {State::create, ""}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(missing(wanted, c.existing), c.missing);
    const std::vector<Item> items = plan(wanted, c.existing);
    // Stops the test on a wrong size, since the loop indexes wanted and c.items by the position in
    // items.
    ASSERT_EQ(items.size(), wanted.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].label, wanted[i]);
      const auto expected = c.items.empty() ? std::pair(State::create, std::string()) : c.items[i];
      EXPECT_EQ(rawText(items[i].state), rawText(expected.first)) << wanted[i].name;
      EXPECT_EQ(items[i].detail, expected.second) << wanted[i].name;
    }
  }
  // State text is matched exactly, unlike label names, and unknown text gives nullopt.
  EXPECT_EQ(stateFromText("differs"), State::differs);
  EXPECT_EQ(stateFromText("Differs"), std::nullopt);
}

TEST(LabelSet, PreviewAndComment) {
  Report report;
  // The counts are set by hand and need not agree with items, which holds no State::exists entry:
  // the first line of the preview takes its totals from the report.
  report.create = 3;
  report.exists = 2;
  report.differs = 1;
  report.differ = {"type::bug (색 #000000)"};
  report.created = {"agent::AB01", "validation:passed", "component::core"};
  const std::vector<Item> items = {{{"agent::AB01", "", ""}, State::create, ""},
                                   {{"validation:passed", "", ""}, State::create, ""},
                                   {{"type::bug", "", ""}, State::differs, "색 #000000"},
                                   {{"component::averyveryverylongkey::x", "", ""}, State::create, ""}};
  // Labels to create are grouped by the part up to the first "::", so the long component name
  // counts under component::. A name without "::" is its own group. Groups are padded to 12
  // characters plus a space, and a longer one such as validation:passed pushes its count to the
  // right.
  EXPECT_EQ(preview(items, report),
            "라벨 계획: 만들 것 3 · 이미 있음 2 · 있지만 색/설명이 다름 1(그대로 둠)\n"
            "  만들 agent::      1개\n"
            "  만들 validation:passed 1개\n"
            "  만들 component::  1개\n"
            "  그대로 둠: type::bug (색 #000000)\n");
  // The comment counts differing labels among those already there: 2 + 1 = 3.
  EXPECT_EQ(comment("AB01", report),
            "quv workflow setup labels (에이전트 ID AB01): 라벨 3개를 만들고 다시 읽어 확인했다. 이미 있던 것 3개"
            "(그중 1개는 색/설명이 달라 그대로 둠).\n\n만든 라벨:\n- `agent::AB01`\n- `validation:passed`\n"
            "- `component::core`\n");
}

}  // namespace
}  // namespace quv::workflow

namespace quv::workflow {
namespace {

using namespace WorkflowSetupLabels;

// A platform whose creations fail with the errors given, one per attempt, then succeed.
class Scripted final : public Platform {
 public:
  explicit Scripted(std::vector<PlatformError> errors) : errors_(std::move(errors)) {}
  Result<std::string> currentUser() const override { return "u"; }
  Result<std::vector<Existing>> labels() const override { return std::vector<Existing>{}; }
  Result<void> createLabel(const Label&, std::stop_token) const override {
    // The counter moves on inside the condition, so the error of this attempt is at attempts_ - 1.
    // With two errors, attempts one and two fail and the third succeeds, leaving attempts_ at 3.
    if (attempts_++ < errors_.size()) return std::unexpected(errors_[attempts_ - 1]);
    return {};
  }
  Result<std::int64_t> note(std::int64_t, const std::string&) const override { return 1; }
  std::size_t attempts() const { return attempts_; }

 private:
  std::vector<PlatformError> errors_;
  // Mutable because createLabel is const in Platform; it is a plain counter, meant for one caller
  // at a time.
  mutable std::size_t attempts_ = 0;
};

// Code and text are the same for each status, so only the number can change the outcome.
PlatformError http(int status) { return PlatformError(gitlab::Failure{gitlab::Code::failed, "x", status}); }

// How one label's failures are taken: by the HTTP status when GitLab gave one, else by the text.
TEST(CreateOne, RetriesByStatusAndText) {
  using namespace std::chrono_literals;
  struct Case {
    std::vector<PlatformError> errors;
    // true means the label was made, false that GitLab already had it.
    std::optional<bool> result;  // nothing: it fails
    std::size_t attempts;
    std::vector<Duration> sleeps;
  };
  // At most three attempts are made, with waits of 2s and then 4s and none after the last.
  // Statuses 500 to 599 are retried, while 404 and 600 fail at once. Status 0 counts as no status,
  // so the last row is decided by its text.
  const std::vector<Case> cases = {
      {{}, true, 1, {}},
      {{http(409)}, false, 1, {}},
      {{http(502), http(500)}, true, 3, {2s, 4s}},
      {{http(500), http(599), http(503)}, std::nullopt, 3, {2s, 4s}},
      {{http(404)}, std::nullopt, 1, {}},
      {{http(600)}, std::nullopt, 1, {}},
      {{PlatformError::other("name has ALREADY been taken")}, false, 1, {}},
      {{PlatformError::other("Label already exists")}, false, 1, {}},
      {{PlatformError::other("glab: boom (http 409)")}, false, 1, {}},
      {{PlatformError::other("glab: Bad Gateway (HTTP 502)")}, true, 2, {2s}},
      {{PlatformError::other("glab: (http 502)")}, std::nullopt, 1, {}},
      {{PlatformError(gitlab::Failure{gitlab::Code::failed, "(HTTP 409)", 0})}, false, 1, {}},
  };
  for (const Case& c : cases) {
    // Clock and platform both accumulate across calls, so each case gets its own.
    ManualClock clock;
    Scripted platform(c.errors);
    auto got = createOne(platform, {"a", "#000000", "a"}, 2s, clock, {});
    // Turns an error into nullopt, so one comparison covers made, already there and failed.
    EXPECT_EQ(got.has_value() ? std::optional(*got) : std::nullopt, c.result) << c.errors.size();
    EXPECT_EQ(platform.attempts(), c.attempts);
    EXPECT_EQ(clock.sleeps(), c.sleeps);
  }
  // A stopped wait fails the label.
  ManualClock clock(ManualClock::Sleeps::wait);
  // With a single scripted error a second attempt would succeed, so the failure below shows that
  // no retry followed the stopped wait.
  Scripted platform({http(502)});
  std::stop_source stop;
  // The stop is requested before the call, yet the first attempt is still made, because Scripted
  // ignores its token; the wait after it is what ends.
  stop.request_stop();
  auto stopped = createOne(platform, {"a", "#000000", "a"}, 2s, clock, stop.get_token());
  EXPECT_FALSE(stopped.has_value());
  EXPECT_EQ(platform.attempts(), 1u);
}

}  // namespace
}  // namespace quv::workflow
