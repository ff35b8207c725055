// The CI action's plans: the job text as built in, and the include plan of `.gitlab-ci.yml` over the Part's
// layouts and the ones it leaves open, each written text confirmed by a second YAML parser (Python's).
#include <gtest/gtest.h>

#include "engine/base/sha256.h"
#include "engine/base/text.h"
#include "engine/workflow/setup/ci_setup.h"
#include "support/command_output.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

using namespace WorkflowCISetup;

// The include list of a YAML text as compact JSON, as Python's yaml reads it.
std::string pythonInclude(const std::string& content) {
  test::TempDir dir;
  const auto file = dir.write("ci.yml", content);
  return test::commandOutput("python3 -c 'import json,sys,yaml; d=yaml.safe_load(open(sys.argv[1],encoding=\"utf-8\")); "
                             "print(json.dumps(d.get(\"include\"), separators=(\",\",\":\")), end=\"\")' " +
                             file.string() + " 2>&1");
}

TEST(CIPlan, JobContentIsTheBuiltInFile) {
  EXPECT_EQ(SHA256::hex(jobContent()), "48684620efd44fb091e36aa969ee71685afc3ec8a1e64e78002c0591a5bba5a6");
  EXPECT_EQ(std::count(jobContent().begin(), jobContent().end(), '\n'), 24);
  EXPECT_TRUE(jobContent().starts_with("# quv workflow setup ci가 만든 파일이다.\n"));
  EXPECT_EQ(planJob(std::nullopt), JobState::create);
  EXPECT_EQ(planJob(std::string(jobContent())), JobState::exists);
  std::string changed(jobContent());
  changed.back() = ' ';
  EXPECT_EQ(planJob(changed), JobState::differs);
  EXPECT_EQ(includeBlock.size(), 44u);
  for (auto action : {IncludeAction::createFile, IncludeAction::appendBlock, IncludeAction::add, IncludeAction::present,
                      IncludeAction::manual}) {
    EXPECT_EQ(includeActionFromText(rawText(action)), action);
  }
  EXPECT_EQ(jobStateFromText("Create"), std::nullopt);
}

TEST(CIPlan, IncludeTable) {
  const std::string item = "- local: .gitlab/ci/workflow.yml";
  const std::string ours = "{\"local\":\".gitlab/ci/workflow.yml\"}";
  const struct {
    const char* name;
    std::optional<std::string> old;
    IncludeAction action;
    std::string content;  // for create-file, append-block and add
    std::string include;  // the include list Python reads from the content
  } cases[] = {
      {"no file", std::nullopt, IncludeAction::createFile, std::string(includeBlock), "[" + ours + "]"},
      {"no include", "stages:\n  - test\n", IncludeAction::appendBlock,
       "stages:\n  - test\n\ninclude:\n  " + item + "\n", "[" + ours + "]"},
      {"no final line feed", "stages:\n  - test", IncludeAction::appendBlock,
       "stages:\n  - test\n\ninclude:\n  " + item + "\n", "[" + ours + "]"},
      {"empty file", "", IncludeAction::appendBlock, "\n" + std::string(includeBlock), "[" + ours + "]"},
      {"white space only", "  \n\n", IncludeAction::appendBlock, "  \n\n" + std::string(includeBlock), "[" + ours + "]"},
      {"two items, a gap, a key", "include:\n  - a.yml\n  - b.yml\n\nstages:\n  - test\n", IncludeAction::add,
       "include:\n  - a.yml\n  - b.yml\n  " + item + "\n\nstages:\n  - test\n", "[\"a.yml\",\"b.yml\"," + ours + "]"},
      {"comment after the key", "include: # shared\n  - a.yml\njob:\n  script: x\n", IncludeAction::add,
       "include: # shared\n  - a.yml\n  " + item + "\njob:\n  script: x\n", "[\"a.yml\"," + ours + "]"},
      {"items in column 0", "include:\n- a.yml\n- b.yml\nstages:\n- test\n", IncludeAction::add,
       "include:\n- a.yml\n- b.yml\n" + item + "\nstages:\n- test\n", "[\"a.yml\",\"b.yml\"," + ours + "]"},
      {"continuation lines", "include:\n  - project: g/x\n    file: a.yml\n\n    ref: main\nstages: [test]\n",
       IncludeAction::add, "include:\n  - project: g/x\n    file: a.yml\n\n    ref: main\n  " + item + "\nstages: [test]\n",
       "[{\"project\":\"g/x\",\"file\":\"a.yml\",\"ref\":\"main\"}," + ours + "]"},
      {"nested lists", "include:\n  - project: g/x\n    file:\n      - a.yml\n      - b.yml\n", IncludeAction::add,
       "include:\n  - project: g/x\n    file:\n      - a.yml\n      - b.yml\n  " + item + "\n",
       "[{\"project\":\"g/x\",\"file\":[\"a.yml\",\"b.yml\"]}," + ours + "]"},
      {"CRLF", "include:\r\n  - a.yml\r\njob:\r\n  script: x\r\n", IncludeAction::add,
       "include:\r\n  - a.yml\r\n  " + item + "\njob:\r\n  script: x\r\n", "[\"a.yml\"," + ours + "]"},
      {"deeper items", "include:\n    - a.yml\n", IncludeAction::add, "include:\n    - a.yml\n    " + item + "\n",
       "[\"a.yml\"," + ours + "]"},
      {"include then a key", "include:\nstages:\n  - test\n", IncludeAction::add,
       "include:\n  " + item + "\nstages:\n  - test\n", "[" + ours + "]"},
      {"CRLF present", "include:\r\n  - local: .gitlab/ci/workflow.yml\r\n", IncludeAction::present, "", ""},
      {"quoted present", "include:\n  - '.gitlab/ci/workflow.yml'\n", IncludeAction::present, "", ""},
      {"local present", "job:\n  x: 1\n  - local: \".gitlab/ci/workflow.yml\"  \n", IncludeAction::present, "", ""},
      {"slash path", "include:\n  - /.gitlab/ci/workflow.yml\n", IncludeAction::add,
       "include:\n  - /.gitlab/ci/workflow.yml\n  " + item + "\n", "[\"/.gitlab/ci/workflow.yml\"," + ours + "]"},
      {"inline text", "include: 'a.yml'\nstages: [test]\n", IncludeAction::manual, "", ""},
      {"inline list", "stages: [test]\ninclude: [a.yml, b.yml]\n", IncludeAction::manual, "", ""},
      {"mapping", "include:\n  local: a.yml\n", IncludeAction::manual, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IncludePlan plan = planInclude(c.old);
    EXPECT_EQ(rawText(plan.action), rawText(c.action));
    if (c.content.empty()) {
      EXPECT_FALSE(plan.content.has_value());
    } else {
      ASSERT_TRUE(plan.content.has_value());
      EXPECT_EQ(*plan.content, c.content);
      EXPECT_EQ(pythonInclude(*plan.content), c.include);
    }
  }
  EXPECT_EQ(planInclude(std::string("include: [a.yml]\n")).detail,
            "include:가 문자열이나 인라인 목록으로 적혀 있다 — 사람이 `- local: .gitlab/ci/workflow.yml`를 더한다");
  EXPECT_EQ(planInclude(std::string("- .gitlab/ci/workflow.yml\n")).detail, ".gitlab/ci/workflow.yml 항목이 이미 있다");
}

TEST(CIPlan, BytesOutsideUTF8AreKept) {
  const std::string old = "# caf\xE9\nstages:\n  - test\n";
  const IncludePlan plan = planInclude(old);
  ASSERT_EQ(plan.action, IncludeAction::appendBlock);
  EXPECT_EQ(*plan.content, old + "\n" + std::string(includeBlock));
  // A text that YAML cannot read is planned by the line rules alone.
  const std::string broken = "include:\n  - a.yml\nx: [\n";
  EXPECT_EQ(planInclude(broken).content, "include:\n  - a.yml\n  - local: .gitlab/ci/workflow.yml\nx: [\n");
  // Nesting deeper than the parser goes is a text it cannot read, not a crash.
  const std::string deep = "x: " + std::string(100000, '[') + "\n";
  EXPECT_EQ(planInclude(deep).action, IncludeAction::appendBlock);
}

TEST(CIPlan, Texts) {
  EXPECT_EQ(describe(JobState::create), "새로 만든다(merge request에서 Issue 검증 job)");
  EXPECT_EQ(describe(planInclude(std::nullopt)), "없어서 include 한 줄짜리로 만든다");
  EXPECT_EQ(describe(planInclude(std::string("x: 1\n"))), "include 블록이 없어 파일 끝에 더한다(기존 job·stage는 그대로)");
  EXPECT_EQ(describe(planInclude(std::string("include:\n  - a.yml\n"))),
            "이미 있는 include 블록에 `- local: .gitlab/ci/workflow.yml`를 더한다(기존 job·stage는 그대로)");
  EXPECT_EQ(describe(planInclude(std::string("include:\n  - .gitlab/ci/workflow.yml\n"))),
            "이미 `- local: .gitlab/ci/workflow.yml`가 있다");
}

}  // namespace
}  // namespace quv::workflow
