#include "core/status/workflow_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quv::workflow_menu {
namespace {

std::vector<std::string> names(const std::vector<Item>& list) {
  std::vector<std::string> out;
  for (const Item& item : list) out.emplace_back(item.name());
  return out;
}

const Item& item(std::string_view path) {
  for (const Item& entry : items()) {
    if (entry.path == path) return entry;
  }
  ADD_FAILURE() << "no item " << path;
  return items().front();
}

TEST(WorkflowMenu, Levels) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(rows(std::nullopt)), (Names{"new", "init", "doctor", "issue", "mr", "pipeline", "setup", "upgrade"}));
  EXPECT_EQ(names(rows("issue")), (Names{"draft", "publish", "validate"}));
  EXPECT_EQ(names(rows("mr")), (Names{"status", "create", "merge"}));
  EXPECT_EQ(names(rows("setup")), (Names{"labels", "ci", "protect", "hook"}));
  EXPECT_EQ(names(rows("pipeline")), (Names{"status"}));
  EXPECT_TRUE(rows("new").empty());
  EXPECT_TRUE(rows("m").empty());  // a level is a whole word
  EXPECT_EQ(rows("issue").front(), (Item{"issue draft", "초안 만들기", true}));

  for (const Item& entry : items()) {
    const bool opens = entry.path == "issue" || entry.path == "mr" || entry.path == "setup";
    EXPECT_EQ(opensLevel(entry), opens) << entry.path;
  }
}

TEST(WorkflowMenu, Picks) {
  struct Case {
    std::string_view path;
    Pick pick;
  };
  const std::vector<Case> cases = {
      {"issue", {Pick::Kind::level, "issue"}},
      {"issue draft", {Pick::Kind::fill, "/workflow issue draft "}},
      {"mr status", {Pick::Kind::run, "mr status"}},
      {"mr create", {Pick::Kind::fill, "/workflow mr create "}},
      {"pipeline", {Pick::Kind::run, "pipeline status"}},
      {"new", {Pick::Kind::run, "new"}},
      {"setup hook", {Pick::Kind::run, "setup hook"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick(item(c.path)), c.pick) << c.path;
  }
  EXPECT_EQ(pick(Item{"validate", "검사", true}), (Pick{Pick::Kind::fill, "/workflow validate "}));
}

TEST(WorkflowMenu, FixedTexts) {
  EXPECT_EQ(usage(),
            "workflow: /workflow <명령> [인자] — new, init, doctor, status, bootstrap, upgrade, issue, mr, pipeline, "
            "setup, list, show, search, validate");
  EXPECT_EQ(fillNotice("issue draft"), "workflow issue draft: 나머지를 입력하고 Enter");
  EXPECT_EQ(Item{}.name(), "");
  EXPECT_EQ((Item{"mr merge", "병합", true}).name(), "merge");
}

TEST(WorkflowMenu, PromptsNameTheToolAndMode) {
  const std::string planFirst = ": plan first, show me the preview and apply only after my yes";
  const std::string issuePlan =
      "the WorkflowIssue tool: mode \"plan\" first (draft and checks), show me the preview, publish only after my yes";
  struct Case {
    std::string args;
    std::string echoed;       // the words sent back
    std::string instruction;  // the tool and mode
  };
  const std::vector<Case> cases = {
      {"MR Create !12", "MR Create !12",
       "the WorkflowMR tool: mode \"plan\" first, show me the preview, create only after my yes"},
      {" \tmr\n  create  !12 ", "mr create !12",
       "the WorkflowMR tool: mode \"plan\" first, show me the preview, create only after my yes"},
      {"mr", "mr", "the WorkflowMR tool, mode \"status\""},
      {"mr status", "mr status", "the WorkflowMR tool, mode \"status\""},
      {"mr merge !3", "mr merge !3",
       "the WorkflowMR tool, mode \"merge\", only after showing me what will be merged and my yes"},
      {"mr rebase", "mr rebase", "the WorkflowMR tool"},
      {"pipeline status --wait", "pipeline status --wait",
       "the WorkflowPipeline tool, mode \"status\" (or \"wait\")"},
      {"pipeline --WAIT", "pipeline --WAIT", "the WorkflowPipeline tool, mode \"status\""},
      {"doctor", "doctor", "the WorkflowSetup tool with action \"doctor\""},
      {"Status", "Status", "the WorkflowSetup tool with action \"status\""},
      {"init", "init", "the WorkflowSetup tool with action \"init\"" + planFirst},
      {"bootstrap", "bootstrap", "the WorkflowSetup tool with action \"bootstrap\"" + planFirst},
      {"upgrade", "upgrade", "the WorkflowSetup tool with action \"upgrade\"" + planFirst},
      {"setup", "setup",
       "the WorkflowSetup tool (labels, ci or protect — ask me which): plan first and apply only after my yes"},
      {"setup branches", "setup branches",
       "the WorkflowSetup tool (labels, ci or protect — ask me which): plan first and apply only after my yes"},
      {"setup CI", "setup CI", "the WorkflowSetup tool with action \"ci\"" + planFirst},
      {"setup labels", "setup labels", "the WorkflowSetup tool with action \"labels\"" + planFirst},
      {"setup protect", "setup protect", "the WorkflowSetup tool with action \"protect\"" + planFirst},
      {"validate 42", "validate 42", "the WorkflowIssue tool, mode \"plan\" only (check, write nothing)"},
      {"issue validate 42", "issue validate 42", "the WorkflowIssue tool, mode \"plan\" only (check, write nothing)"},
      {"issue view 7", "issue view 7", "the WorkflowIssue tool, mode \"read\""},
      {"issue note 7", "issue note 7", "the WorkflowIssue tool, mode \"note\", after showing me the comment"},
      {"issue close 7", "issue close 7",
       "the WorkflowIssue tool: mode \"close_plan\" first, then \"close\" only after my yes"},
      {"issue", "issue", issuePlan},
      {"issue draft login page", "issue draft login page", issuePlan},
      {"issue publish", "issue publish", issuePlan},
      {"new", "new",
       "the WorkflowNew tool: mode \"plan\" first and show me the preview; ask me where the project goes (personal, a "
       "group or a new group), the name, whether to use a new folder and the goal when I did not say; apply only "
       "after my yes"},
      {"list", "list", "the WorkflowShow tool, mode \"list\""},
      {"SEARCH labels", "SEARCH labels", "the WorkflowShow tool, mode \"search\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string told = "\n\n(app: do this with " + c.instruction + ". Do not run glab in Bash for it.)";
    EXPECT_EQ(prompt(c.args), "/workflow " + c.echoed + told);
  }
  for (std::string_view none : {"", " \n\t", "deploy now", "setup hook", "SETUP Hook x"}) {
    EXPECT_EQ(prompt(none), std::nullopt) << none;
  }
}

}  // namespace
}  // namespace quv::workflow_menu
