// Background-member commands on temporary folder trees: the option words, the member words with their
// folders, models and personas, dropped members, candidates, the plan text and new member projects.
#include "engine/workgroups/workgroup_back.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/policy/prompts/persona.h"
#include "engine/workgroups/back_texts.h"
#include "engine/workgroups/workgroup_back_project.h"
#include "support/temp_dir.h"

namespace quv::workgroup_back {
namespace {

// This tail follows the unknown-option message, so its leading space and the order of the options
// are part of the expected text.
constexpr std::string_view kOptions = " (--yes, --host, --group, --personal, --new-group, --session-agent)";

// A project folder: one holding .quv/workflow.json.
void project(const test::TempDir& root, const std::string& relative) {
  // An empty JSON object is enough content: the tests below count a folder as a project once this
  // file is there.
  root.write(relative + "/.quv/workflow.json", "{}");
}

// Returns the problem text of a line that must not parse. The helper returns a value, so it uses
// EXPECT, since ASSERT needs a void function. The conditional keeps error() from being called on a
// successful result, and the empty string then fails the caller's comparison as well.
std::string problemOf(std::string_view text) {
  auto flags = splitFlags(text);
  EXPECT_FALSE(flags.has_value()) << text;
  return flags ? "" : flags.error().text;
}

TEST(WorkgroupBackFlags, OptionWords) {
  // An equals sign ends the option within its own word: "--host=" gives an empty host and leaves
  // "dev=./a" alone. The switches ignore such a value, so "--yes=no" still turns yes on.
  auto flags = splitFlags("--host= dev=./a --yes=no tester=./b --personal=x");
  ASSERT_TRUE(flags);
  EXPECT_EQ(flags->place.host, "");
  EXPECT_TRUE(flags->yes);
  EXPECT_TRUE(flags->place.personal);
  EXPECT_EQ(flags->rest, "dev=./a tester=./b");

  // Without an equals sign the option takes the next word whatever it looks like. Here "--yes"
  // becomes the host and the yes flag stays off.
  auto taken = splitFlags("a=./x --host --yes\tb=./y");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->place.host, "--yes");
  EXPECT_FALSE(taken->yes);
  EXPECT_EQ(taken->rest, "a=./x b=./y");

  // Slashes around a group path are trimmed, and of a repeated option the last value counts, so
  // AB12 replaces CD01.
  auto group = splitFlags("--group /team/sub/ --session-agent CD01 --session-agent AB12");
  ASSERT_TRUE(group);
  EXPECT_EQ(group->place.group, "team/sub");
  EXPECT_EQ(group->place.agent, "AB12");
  EXPECT_EQ(splitFlags("--new-group=//x/y//")->place.newGroup, "x/y");
  // Words split at any Unicode white space, a no-break space and an ideographic space included.
  EXPECT_EQ(splitFlags("a=./x\u00A0b=./y\u3000\n c=./z")->rest, "a=./x b=./y c=./z");
}

TEST(WorkgroupBackFlags, Problems) {
  struct Case {
    std::string text;
    std::string problem;
  };
  // The row with both --personal and --group a//b shows the order of checks: the clash of places
  // is reported, not the malformed path. The Korean particle after a quoted value depends on its
  // final sound, hence 는 after "a//b" but 은 after "-team" and "팀".
  const std::vector<Case> cases = {
      {"a=./x --sh", std::string(back_texts::noSh)},
      {"--foo=bar", "모르는 옵션 --foo=bar" + std::string(kOptions)},
      {"--host", "--host에는 값이 필요합니다"},
      {"a=./x --session-agent", "--session-agent에는 값이 필요합니다"},
      {"--personal --group a//b", "--personal, --group, --new-group 중 하나만 줍니다"},
      {"--group a//b", "\"a//b\"는 GitLab 그룹 경로가 아닙니다"},
      {"--new-group -team", "\"-team\"은 GitLab 그룹 경로가 아닙니다"},
      {"--group 팀", "\"팀\"은 GitLab 그룹 경로가 아닙니다"},
      {"--session-agent cd01", "--session-agent는 대문자·숫자 네 글자입니다(예: CD01): \"cd01\""},
      {"--session-agent ABCDE", "--session-agent는 대문자·숫자 네 글자입니다(예: CD01): \"ABCDE\""},
  };
  for (const Case& c : cases) EXPECT_EQ(problemOf(c.text), c.problem) << c.text;
}

class WorkgroupBackMembers : public ::testing::Test {
 protected:
  // Gives every test an orchestrator folder "orch" with two projects, api and web, and one folder,
  // plain, that exists but lacks the workflow file.
  void SetUp() override {
    cwd = root.path().string() + "/orch";
    project(root, "orch/api");
    project(root, "orch/web");
    root.write("orch/plain/readme", "");
  }
  // Fixes the suffix at "0a3f" so that member names are predictable. The model table holds "m@2"
  // to show how a model name containing "@" is split. Leaving out the place makes new: words fail;
  // even an empty Place lets them be considered.
  std::expected<Parsed, Problem> parse(std::string_view text, std::optional<Place> place = std::nullopt) {
    return parseMembers(cwd, text, "0a3f", {"m1", "m@2"}, place);
  }
  std::string problem(std::string_view text, std::optional<Place> place = std::nullopt) {
    auto parsed = parse(text, place);
    EXPECT_FALSE(parsed.has_value()) << text;
    return parsed ? "" : parsed.error().text;
  }
  test::TempDir root;
  std::string cwd;
};

TEST_F(WorkgroupBackMembers, MembersInWordOrder) {
  // The members keep the order of the words. The second folder is absolute and passes through
  // orch/x, which does not exist, yet it comes out as the plain path of api: the path is
  // normalised before it is checked and stored.
  auto parsed = parse("tester=./web developer-backend-go=" + root.path().string() + "/orch/x/../api@m1");
  ASSERT_TRUE(parsed) << parsed.error().text;
  ASSERT_EQ(parsed->members.size(), 2u);
  EXPECT_EQ(parsed->members[0], (Member{"tester", cwd + "/web", "tester-0a3f", ""}));
  EXPECT_EQ(parsed->members[1], (Member{"developer-backend-go", cwd + "/api", "developer-backend-go-0a3f", "m1"}));
  // The model is what follows the last "@".
  auto twoAts = parse("tester=./web@m@2");
  // The word splits into folder "./web@m" and model "2", so the table's "m@2" is not matched. The
  // folder does not exist either, but the model is what gets reported, so it is judged first.
  EXPECT_FALSE(twoAts);
  EXPECT_EQ(twoAts.error().text, "tester: 모델 표에 \"2\"가 없습니다 (/model로 봅니다)");
  // Here the model m1 is known, so the check goes on to the folder "web@x" and fails there.
  auto lastAt = parse("tester=./web@x@m1");
  EXPECT_EQ(lastAt.error().text, "tester: " + back_texts::notFolder(cwd + "/web@x"));
}

TEST_F(WorkgroupBackMembers, Problems) {
  const std::string api = cwd + "/api";
  struct Case {
    std::string text;
    std::string problem;
  };
  // Folders are compared after normalising: "api/.." is the orchestrator's own folder, and
  // "./api/" is the same folder as "api". An empty folder or model beside an "@" gets the message
  // that shows the longer form with a model.
  const std::vector<Case> cases = {
      {"", std::string(back_texts::usage)},
      {"tester", "\"tester\": <담당>=<폴더> 꼴이어야 합니다"},
      {"=./api", "\"=./api\": <담당>=<폴더> 꼴이어야 합니다"},
      {"tester=", "\"tester=\": <담당>=<폴더> 꼴이어야 합니다"},
      {"tester=./api@", "\"tester=./api@\": <담당>=<폴더>@<모델> 꼴이어야 합니다"},
      {"tester=@m1", "\"tester=@m1\": <담당>=<폴더>@<모델> 꼴이어야 합니다"},
      {"tester=./api@m9", "tester: 모델 표에 \"m9\"가 없습니다 (/model로 봅니다)"},
      {"nobody=./api", "unknown persona \"nobody\" (one of: " + persona::names() + ")"},
      {"tester=.", "tester: 오케스트레이터의 폴더는 담당의 폴더가 될 수 없습니다 — 담당마다 자기 프로젝트 폴더를 주세요"},
      {"tester=api/..", "tester: 오케스트레이터의 폴더는 담당의 폴더가 될 수 없습니다 — 담당마다 자기 프로젝트 폴더를 주세요"},
      {"tester=api devops=./api/", "devops: " + api + "는 이미 다른 담당의 폴더입니다 — 폴더 하나에 담당 하나입니다"},
      {"tester=./plain", "tester: " + cwd + "/plain은 워크플로우 프로젝트가 아닙니다(.quv/workflow.json이 없습니다 — 그 "
                         "폴더에서 quv workflow init을 하거나 다른 폴더를 고르세요)"},
      {"tester=./none", "tester: " + cwd + "/none는 폴더가 아닙니다"},
      {"tester=new:x", "tester: 새 프로젝트는 워크플로우 팩이 있는 빌드에서만 만듭니다 — /workflow new로 만든 뒤 그 폴더를 주세요"},
      // The first failing word ends the call.
      {"tester=./web tester=./none devops=./nothere", "tester: " + cwd + "/none는 폴더가 아닙니다"},
  };
  for (const Case& c : cases) EXPECT_EQ(problem(c.text), c.problem) << c.text;
}

TEST_F(WorkgroupBackMembers, DropMissingKeepsWhatParseJudges) {
  // Only words whose folder fails the check are taken out, with the model cut off first, as
  // "./none@m1" shows. Options, malformed words, new: words and an empty folder stay in their
  // order, so that parseMembers can report them itself.
  auto [rest, skipped] =
      dropMissing(cwd, "tester=./plain devops=./api --yes x y= =z a=new:q b=. planner=./none@m1 c=@m1");
  EXPECT_EQ(rest, "devops=./api --yes x y= =z a=new:q b=. c=@m1");
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0], "tester: " + *checkDir(cwd + "/plain"));
  EXPECT_EQ(skipped[1], "planner: " + cwd + "/none는 폴더가 아닙니다");
  // The orchestrator's own folder stays for parseMembers to report.
  EXPECT_EQ(dropMissing(cwd, "tester=sub/..").first, "tester=sub/..");
}

TEST_F(WorkgroupBackMembers, Candidates) {
  // The folder b is not a project, so the search goes down into it and finds b/c on the second
  // level.
  project(root, "orch/b/c");
  project(root, "orch/d");
  project(root, "orch/d/inner");  // inside a project: not looked at
  project(root, "orch/node_modules/p");
  project(root, "orch/.hidden/p");
  project(root, "orch/e/f/g");  // three levels down
  // The result is sorted and relative to the given folder. Folders named node_modules and folders
  // starting with a dot are not searched.
  EXPECT_EQ(candidates(cwd), (std::vector<std::string>{"api", "b/c", "d", "web"}));
  EXPECT_EQ(candidatesText(cwd), "워크그룹: 아래 폴더의 워크플로우 프로젝트 — api · b/c · d · web\n  " +
                                     std::string(back_texts::usage));
  test::TempDir empty;
  EXPECT_EQ(candidatesText(empty.path().string()),
            "워크그룹: 아래 폴더(2단계까지)에 워크플로우 프로젝트(.quv/workflow.json)가 없습니다 — 담당마다 자기 프로젝트 "
            "폴더가 필요합니다. " +
                std::string(back_texts::usage));
}

TEST(WorkgroupBackNames, SuffixAndAlias) {
  // White space around the role is trimmed before the suffix is joined on. A role of white space
  // alone gives no name.
  EXPECT_EQ(newName(" \ttester ", "0a3f"), "tester-0a3f");
  EXPECT_EQ(newName(" \t", "0a3f"), std::nullopt);
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string s = suffix();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos) << s;
    seen.insert(s);
  }
  // Four hex digits allow 65536 values, so 200 uniform draws are expected to hold about 0.3
  // repeated pairs. The bound of 150 leaves ample room for chance, yet still catches a constant or
  // a very small range.
  EXPECT_GT(seen.size(), 150u);
  // Generated IDs have the same form that --session-agent demands: four capital letters or digits.
  for (int i = 0; i < 200; ++i) {
    const std::string id = randomAgentID();
    ASSERT_EQ(id.size(), 4u);
    EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), std::string::npos) << id;
  }
}

TEST(WorkgroupBackPlan, ColumnWidthsInCharacters) {
  auto pad = [](std::size_t n) { return std::string(n, ' '); };
  const std::string cwd = "/w/orch";
  const std::string tail =
      "  담당은 확인 없이(yolo) 실행하고 자기 폴더 안에서만 파일을 씁니다(confine). 그 폴더는 신뢰 폴더로 기록합니다.\n"
      "  이 세션이 끝나거나 /workgroup end를 하면 담당도 끝납니다.\n"
      "  /workgroup confirm으로 시작 · /workgroup cancel로 버립니다";
  const std::string head = "워크그룹: 다음 담당을 백그라운드로 시작하고 이 세션(orchestrator)과 묶습니다:\n";
  // Roles of 3 and 6 characters: width 12.
  EXPECT_EQ(planText("orchestrator", cwd + "/", {{"dev", "/w/orch/api", "dev-1", ""}, {"tester", "/elsewhere/web", "t", "m1"}},
                     {}, {}),
            head + "  dev" + pad(9) + " api  (모델 기본)\n  tester" + pad(6) + " /elsewhere/web  (모델 m1)\n" + tail);
  // A role of 20 characters: width 21 for members and new projects alike; a Korean role counts its syllables.
  const std::string long20 = "developer-backend-go";
  // The values are, in order, role, name, folder, shown place, place, host and agent.
  NewProject fresh{"테스터", "shop", "/w/orch/shop", "team/shop (새 그룹)", {NewProject::Where::Kind::newGroup, "team"}, "", "AB12"};
  // 20 + 1 and 3 + 18 both make 21. The Korean role takes nine bytes in UTF-8, so padding by bytes
  // would misalign its row. The text runs in a fixed order: members, new projects, dropped
  // members, closing lines.
  EXPECT_EQ(planText("orchestrator", cwd, {{long20, "/w/orch/api", "x", ""}, {"테스터", "/w/orch/shop", "y", ""}}, {fresh},
                     {"a: b", "c: d"}),
            head + "  developer-backend-go" + pad(1) + " api  (모델 기본)\n  테스터" + pad(18) + " shop  (모델 기본)\n" +
                std::string(back_texts::planNews) + "    테스터" + pad(18) + " team/shop (새 그룹) → ./shop\n" +
                "  ⚠ 뺀 담당(폴더를 고친 뒤 /workgroup add로 넣습니다): a: b; c: d\n" + tail);
  // A Korean role alone stays within the default width.
  EXPECT_EQ(planText("o", cwd, {{"테스터", "/w/orch/t", "n", ""}}, {}, {}),
            "워크그룹: 다음 담당을 백그라운드로 시작하고 이 세션(o)과 묶습니다:\n  테스터" + pad(9) + " t  (모델 기본)\n" + tail);
}

// Reuses the fixture under a suite name of its own.
class WorkgroupBackProjects : public WorkgroupBackMembers {};

TEST_F(WorkgroupBackProjects, PlacesAndNames) {
  int made = 0;
  // Numbers its results, so the IDs below show that each project without a given agent asks for a
  // fresh one, in call order.
  auto agent = [&made] { return "ID0" + std::to_string(++made); };
  // Both calls share this Place, and their order matters. The first project is to create the
  // group; the second then finds it as an existing group, so its shown text lacks the new-group
  // mark.
  Place place;
  place.newGroup = "team/new";
  auto x = newProject(place, cwd, "a", "x", agent);
  auto y = newProject(place, cwd, "b", "y", agent);
  ASSERT_TRUE(x && y);
  EXPECT_EQ(x->place, (NewProject::Where{NewProject::Where::Kind::newGroup, "team/new"}));
  EXPECT_EQ(x->shown, "team/new/x (새 그룹)");
  EXPECT_EQ(y->place, (NewProject::Where{NewProject::Where::Kind::group, "team/new"}));
  EXPECT_EQ(y->shown, "team/new/y");
  EXPECT_EQ(x->dir, cwd + "/x");
  EXPECT_EQ(x->agent, "ID01");
  EXPECT_EQ(y->agent, "ID02");

  // A group or "~/" written in the word itself takes precedence over the place given by the
  // options.
  auto other = newProject(place, cwd, "a", "other/x2", agent);
  EXPECT_EQ(other->place, (NewProject::Where{NewProject::Where::Kind::group, "other"}));
  EXPECT_EQ(other->shown, "other/x2");
  auto personal = newProject(place, cwd, "a", "~/p", agent);
  EXPECT_EQ(personal->place.kind, NewProject::Where::Kind::personal);
  EXPECT_EQ(personal->shown, "~/p");

  // An agent set in the Place is used instead of a generated one, and a bare name under personal
  // is shown with "~/".
  Place given;
  given.personal = true;
  given.agent = "CD01";
  given.host = "gl.example";
  auto both = newProject(given, cwd, "a", "q", agent);
  EXPECT_EQ(both->agent, "CD01");
  EXPECT_EQ(both->host, "gl.example");
  EXPECT_EQ(both->shown, "~/q");
}

TEST_F(WorkgroupBackProjects, Problems) {
  // This is a file, not a folder: anything already at the target path blocks a new project.
  root.write("orch/taken", "");
  auto agent = [] { return std::string("AAAA"); };
  struct Case {
    std::string spec;
    std::string problem;
  };
  // The last slash separates group from name, so "a//b/x" has a valid name and a bad group, while
  // "group/" has an empty name. After "~/" the whole remainder is the name, which may not contain
  // a slash. A dot or hyphen is allowed in a name but not at its start.
  const std::vector<Case> cases = {
      {"~/x/y", "a: \"x/y\"는 프로젝트 이름이 아닙니다(영문·숫자·. _ -)"},
      {"group/", "a: \"\"은(는) 프로젝트 이름이 아닙니다(영문·숫자·. _ -)"},
      {"g/.x", "a: \".x\"는 프로젝트 이름이 아닙니다(영문·숫자·. _ -)"},
      {"g/-x", "a: \"-x\"는 프로젝트 이름이 아닙니다(영문·숫자·. _ -)"},
      {"a//b/x", "a: \"a//b\"는 GitLab 그룹 경로가 아닙니다"},
      {"bare", "a: new:bare에는 위치가 필요합니다 — --group <경로>, --personal, --new-group <경로>를 주거나 "
               "new:<그룹>/<이름>으로 씁니다"},
      {"g/taken", "a: " + cwd + "/taken이 이미 있습니다 — 그 폴더를 주거나(a=./taken) 다른 이름을 줍니다"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh Place, because newProject can leave a changed one behind.
    Place place;
    auto made = newProject(place, cwd, "a", c.spec, agent);
    ASSERT_FALSE(made) << c.spec;
    EXPECT_EQ(made.error().text, c.problem) << c.spec;
    EXPECT_FALSE(made.error().folderRunning);
  }
}

TEST_F(WorkgroupBackProjects, ThroughParseMembers) {
  Place place;
  place.newGroup = "team";
  auto parsed = parse("tester=new:x devops=./api planner=new:y@m1", place);
  ASSERT_TRUE(parsed) << parsed.error().text;
  // The news list holds only the new: words, while members holds all three, so planner is news[1]
  // but members[2]. Its shown text "team/y" has no new-group mark, as tester already claimed the
  // group's creation.
  ASSERT_EQ(parsed->news.size(), 2u);
  EXPECT_EQ(parsed->members[0].dir, cwd + "/x");
  EXPECT_EQ(parsed->members[2].model, "m1");
  EXPECT_EQ(parsed->news[1].shown, "team/y");
  // Two independent random IDs without --session-agent.
  EXPECT_EQ(parsed->news[0].agent.size(), 4u);
  // The groups differ, but both projects would land in the same local folder x. Neither exists on
  // disk yet, so the duplicate check also has to cover folders that are only planned.
  EXPECT_EQ(problem("tester=new:g/x devops=new:h/x", Place{}),
            "devops: " + cwd + "/x는 이미 다른 담당의 폴더입니다 — 폴더 하나에 담당 하나입니다");
}

TEST(WorkgroupBackFailure, ReportsTheLastLinesOfTheFirstFinding) {
  using workflow::WorkflowCheckResult;
  workflow::workflow_new::Report report;
  EXPECT_EQ(failure(report), "workflow new이 통과하지 못했습니다");  // nothing ran
  report.results.push_back({"a", WorkflowCheckResult::Status::passed, {}});
  EXPECT_EQ(failure(report), std::nullopt);
  report.results.push_back({"b", WorkflowCheckResult::Status::failed, {}});
  EXPECT_EQ(failure(report), "workflow new이 통과하지 못했습니다");
  // Result b failed without findings, so the text comes from c, and from its first finding only;
  // "z" does not appear. Of that finding's ten lines the last six are kept, 5 to 10.
  report.results.push_back(
      {"c", WorkflowCheckResult::Status::failed, {{"x", std::nullopt, "1\n2\n3\n\n5\n6\n7\n8\n9\n10"}, {"y", std::nullopt, "z"}}});
  EXPECT_EQ(failure(report), "5\n6\n7\n8\n9\n10");

  NewProject project{"r", "shop", "/w/shop", "~/shop", {NewProject::Where::Kind::newGroup, "team"}, "", "AB12"};
  // An empty function stands for a build without the workflow pack, and gives a message instead of
  // a call.
  EXPECT_EQ(makeProject({}, project), "이 빌드에는 워크플로우 팩이 없습니다");
  // The lambda copies the request here so that its fields can be checked after makeProject
  // returns.
  workflow::workflow_new::Request asked;
  auto flow = [&](const workflow::workflow_new::Request& request) {
    asked = request;
    workflow::workflow_new::Report passed;
    // One passed result is needed, because a report without results counts as a failure.
    passed.results.push_back({"a", WorkflowCheckResult::Status::passed, {}});
    return passed;
  };
  EXPECT_EQ(makeProject(flow, project), std::nullopt);
  EXPECT_EQ(asked.name, "shop");
  EXPECT_TRUE(asked.subdir && asked.approved && !asked.plan);
  EXPECT_EQ(asked.choice, workflow::workflow_new_core::Choice::newGroup("team"));
  // The project's empty host string is passed on as no host at all.
  EXPECT_EQ(asked.host, std::nullopt);
  EXPECT_EQ(asked.agent, "AB12");
  EXPECT_EQ(asked.projectID, std::nullopt);
  EXPECT_EQ(asked.goal, "");
}

}  // namespace
}  // namespace quv::workgroup_back
