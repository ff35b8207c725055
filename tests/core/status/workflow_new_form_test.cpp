/*
 * Checks the form that asks for a new GitLab project, from typed fields to the text shown after a
 * run. One Options value says what the account may do; problem() weighs the fields against it and
 * gives one message or nothing, while request() turns the same fields into a Request without
 * repeating that check. The other half goes the opposite way: a Report filled by hand is turned
 * into display lines and into a single summary sentence. The tables compare exact Korean wording,
 * so a change of text in the form has to be made here too.
 */
#include "core/status/workflow_new_form.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quv {
namespace {

using workflow::WorkflowCheckFinding;
using workflow::WorkflowCheckResult;
using workflow::workflow_new::Options;
using workflow::workflow_new::Report;
using workflow::workflow_new::Request;
using workflow::workflow_new_core::Choice;
using Place = WorkflowNewForm::Place;
using Status = WorkflowCheckResult::Status;

// Has a host and both rights, so a row that uses it can fail only on the form's own fields.
const Options kAllowed{.host = "gitlab.example.com", .canPersonal = true, .canGroup = true};

constexpr std::string_view kNameRule = "이름은 영문·숫자·. _ -로, 영문·숫자로 시작합니다";
constexpr std::string_view kAgentRule = "에이전트 ID는 대문자·숫자 네 글자입니다(예: CD01)";
constexpr std::string_view kTopLevel = "최상위 그룹을 만들 수 없는 계정입니다 — 상위 그룹을 고르세요";

// Where several things are wrong, the row fixes which one is reported. The hyphen row uses an
// empty Options, so the host is missing as well, yet the name rule is expected: the name is
// checked before the host.
TEST(WorkflowNewForm, FirstProblem) {
  struct Case {
    const char* name;
    WorkflowNewForm form;
    Options options;
    std::optional<std::string_view> problem;
  };
  // canPersonal is left at its default, and the rows using this value rely on that default being
  // false. They also show that the personal right matters only when the place is personal.
  const Options noPersonal{.host = "gitlab.example.com", .canGroup = true};
  // Lacks the group right. A new group "team" on its own is refused, but with parent "acme" it
  // becomes a subgroup and passes.
  const Options noGroup{.host = "gitlab.example.com", .canPersonal = true};
  const std::vector<Case> cases = {
      {"fine", {.name = "app"}, kAllowed, std::nullopt},
      {"spaces around the name", {.name = " \tapp\u3000"}, kAllowed, std::nullopt},
      {"empty name", {}, kAllowed, "프로젝트 이름을 넣으세요"},
      {"name of spaces", {.name = "   "}, kAllowed, "프로젝트 이름을 넣으세요"},
      {"name starting with a hyphen", {.name = "-x"}, Options{}, kNameRule},
      {"a line break is not trimmed", {.name = "app\n"}, kAllowed, kNameRule},
      {"no host anywhere", {.name = "app"}, Options{.canPersonal = true}, "GitLab 호스트를 고르세요"},
      {"the form's host", {.name = "app", .host = "gl.internal"}, Options{.canPersonal = true}, std::nullopt},
      {"no personal projects", {.name = "app"}, noPersonal, "개인 프로젝트를 만들 수 없는 계정입니다"},
      {"empty group without personal projects", {.name = "app", .place = Place::group}, noPersonal, "그룹을 고르세요"},
      {"a group", {.name = "app", .place = Place::group, .group = "team"}, noPersonal, std::nullopt},
      {"empty new group", {.name = "app", .place = Place::newGroup, .newGroup = " "}, kAllowed,
       "새 그룹 이름을 넣으세요"},
      {"bad new group", {.name = "app", .place = Place::newGroup, .newGroup = "x/y"}, kAllowed,
       "새 그룹 이름은 영문·숫자·. _ -로, 영문·숫자로 시작합니다"},
      {"top-level group refused", {.name = "app", .place = Place::newGroup, .newGroup = "team"}, noGroup, kTopLevel},
      {"subgroup needs no group right",
       {.name = "app", .place = Place::newGroup, .newGroup = "team", .parent = "acme"}, noGroup, std::nullopt},
      {"agent CD01", {.name = "app", .agent = "CD01"}, kAllowed, std::nullopt},
      {"agent with spaces", {.name = "app", .agent = " CD01 "}, kAllowed, std::nullopt},
      {"agent in lower case", {.name = "app", .agent = "cd01"}, kAllowed, kAgentRule},
      {"agent too short", {.name = "app", .agent = "CD1"}, kAllowed, kAgentRule},
      {"agent too long", {.name = "app", .agent = "CD012"}, kAllowed, kAgentRule},
      {"agent with a full-width letter", {.name = "app", .agent = "CD0Ａ"}, kAllowed, kAgentRule},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since the rows share one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.form.problem(c.options), c.problem);
  }
}

TEST(WorkflowNewForm, Requests) {
  // Name, new group and agent are padded to show that they are trimmed, while the goal is free
  // text and keeps its spaces and line feed. The host is left empty so that the one from the
  // options is used.
  const WorkflowNewForm newGroup{.name = " app ",
                                 .place = Place::newGroup,
                                 .newGroup = " team ",
                                 .parent = "acme",
                                 .agent = " CD01 ",
                                 .goal = "  a shop\n"};
  // Parent and trimmed group are joined with a slash, "acme" and " team " giving "acme/team". The
  // second argument sets plan here; with false, as below, approved is set instead.
  EXPECT_EQ(newGroup.request(kAllowed, true), (Request{.name = "app",
                                                       .subdir = true,
                                                       .choice = Choice::newGroup("acme/team"),
                                                       .host = "gitlab.example.com",
                                                       .agent = "CD01",
                                                       .goal = "  a shop\n",
                                                       .plan = true}));

  // An existing group's path is passed on exactly, with its capitals and trailing space, unlike a
  // new group's name. The form's own host wins over the one in the options.
  const WorkflowNewForm group{.name = "app", .subdir = false, .host = "gl.internal", .place = Place::group,
                              .group = "Team/Sub "};
  EXPECT_EQ(group.request(kAllowed, false), (Request{.name = "app",
                                                     .choice = Choice::group("Team/Sub "),
                                                     .host = "gl.internal",
                                                     .approved = true}));

  // Without a parent the path is the trimmed name alone, with no leading slash.
  const WorkflowNewForm topLevel{.name = "app", .place = Place::newGroup, .newGroup = "\tteam"};
  EXPECT_EQ(topLevel.request(kAllowed, false).choice, Choice::newGroup("team"));

  // No host is known here and personal projects are not allowed, yet a request is still built:
  // problem() has to be asked separately. Blank host and agent become nullopt, not empty strings.
  const Request personal = WorkflowNewForm{.name = "app"}.request(Options{}, true);
  EXPECT_EQ(personal.choice, Choice::personal());
  EXPECT_EQ(personal.host, std::nullopt);
  EXPECT_EQ(personal.agent, std::nullopt);
}

TEST(WorkflowNewForm, Places) {
  // Text and place must convert back and forth without loss for each listed place; the labels
  // below are display text and play no part in that.
  for (Place place : WorkflowNewForm::places) {
    EXPECT_EQ(WorkflowNewForm::placeFromText(WorkflowNewForm::placeText(place)), place);
  }
  EXPECT_EQ(WorkflowNewForm::placeText(Place::newGroup), "newGroup");
  EXPECT_EQ(WorkflowNewForm::placeLabel(Place::personal), "개인 프로젝트");
  EXPECT_EQ(WorkflowNewForm::placeLabel(Place::group), "기존 그룹");
  EXPECT_EQ(WorkflowNewForm::placeLabel(Place::newGroup), "새 그룹");
  // Matching is exact, including case, and the empty text is no place either.
  for (std::string_view other : {"Personal", "new_group", "newgroup", ""}) {
    EXPECT_EQ(WorkflowNewForm::placeFromText(other), std::nullopt) << other;
  }
}

// Builds a check result whose findings differ only in their message; code and middle field are
// fixed because the tests below look at the message alone.
WorkflowCheckResult result(std::string validator, Status status, std::vector<std::string> messages = {}) {
  WorkflowCheckResult out{std::move(validator), status, {}};
  for (std::string& message : messages) out.findings.push_back({"code", std::nullopt, std::move(message)});
  return out;
}

TEST(WorkflowNewForm, ReportLines) {
  Report report;
  report.preview = {"  GitLab 프로젝트: acme/app", "  폴더: ./app"};
  // One result per status. Failed and blocked share the same mark, and a second message on
  // gitlab-path shows that only the first finding reaches the line.
  report.results = {result("glab", Status::passed), result("gitlab-user", Status::notRun),
                    result("gitlab-path", Status::failed, {"이미 있다", "두 번째"}),
                    result("gitlab-create", Status::blocked, {"권한 없음"})};
  report.next = "GitLab에서 확인한다";
  // The empty string is the separator between preview and results.
  EXPECT_EQ(WorkflowNewForm::lines(report), (std::vector<std::string>{
                                                "  GitLab 프로젝트: acme/app",
                                                "  폴더: ./app",
                                                "",
                                                "✓ glab",
                                                "· gitlab-user",
                                                "✗ gitlab-path: 이미 있다",
                                                "✗ gitlab-create: 권한 없음",
                                                "다음: GitLab에서 확인한다",
                                            }));

  // Without a preview there is no separator, and without a next step no closing line, so an empty
  // report gives no lines at all.
  Report bare;
  bare.results = {result("folder", Status::passed)};
  EXPECT_EQ(WorkflowNewForm::lines(bare), (std::vector<std::string>{"✓ folder"}));
  EXPECT_TRUE(WorkflowNewForm::lines(Report{}).empty());
}

TEST(WorkflowNewForm, Summaries) {
  struct Case {
    const char* name;
    std::vector<WorkflowCheckResult> results;
    bool created;
    std::int64_t firstIssue;
    bool plan;
    std::string summary;
  };
  const std::vector<WorkflowCheckResult> passed{result("glab", Status::passed)};
  // One failure after a pass is enough to make the run count as failed.
  const std::vector<WorkflowCheckResult> failed{result("glab", Status::passed), result("labels", Status::failed)};
  const std::vector<WorkflowCheckResult> blocked{result("confirmation", Status::blocked)};
  // Failure is decided first, then plan or apply picks the wording; created matters among the
  // failures, where a project already made must be mentioned. An empty result list counts as not
  // passed, and a firstIssue of 0 means that there is no issue to name.
  const std::vector<Case> cases = {
      {"failed apply after the project was made", failed, true, 0, false,
       "도중에 멈췄습니다. 만든 프로젝트는 지우지 않았습니다."},
      {"failed preview", failed, false, 0, true, "미리보기 검사에서 멈췄습니다."},
      {"blocked apply", blocked, false, 0, false, "만들지 못했습니다."},
      {"nothing ran", {}, false, 0, false, "만들지 못했습니다."},
      {"passed preview", passed, false, 0, true,
       "미리보기입니다. 아직 아무것도 만들지 않았습니다. 확인했으면 만들기를 누르세요."},
      {"passed apply without an issue", passed, true, 0, false, "만들었습니다: acme/app (폴더 ./app)"},
      {"passed apply with an issue", passed, true, 1, false, "만들었습니다: acme/app (폴더 ./app) · 첫 Issue #1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Report report;
    // Project and folder are set for each row, though only a passed apply shows them.
    report.project = "acme/app";
    report.folder = "./app";
    report.results = c.results;
    report.created = c.created;
    report.firstIssue = c.firstIssue;
    EXPECT_EQ(WorkflowNewForm::summary(report, c.plan), c.summary);
  }
}

}  // namespace
}  // namespace quv
