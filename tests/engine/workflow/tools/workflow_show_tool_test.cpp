// The WorkflowShow tool's input rules and what it hands to the renderings.
#include <gtest/gtest.h>

#include "engine/workflow/tools/workflow_render.h"
#include "engine/workflow/tools/workflow_show_tool.h"
#include "small_pack.h"

namespace quv::workflow {
namespace {

// Makes a new tool for each call, so no call depends on an earlier one. value() throws on
// malformed JSON, so a typo in a test input fails the test and can't pass as a refusal.
ToolOutput call(std::string_view input) {
  WorkflowShowTool tool(test::smallPack());
  return tool.run(JSONValue::parse(input).value(), ToolContext{}, {});
}

// Unlike the renderings, the tool's output ends without a newline, so the expectations below end
// right at this text.
std::string P() { return WorkflowRender::packLine(test::smallPack()); }

// The English refusals cover the shape of the input; the Korean ones are the renderings' own
// errors behind the same "workflowshow: " prefix. Mode is matched exactly, so "Show" is unknown,
// and a missing mode reads as "". A blank or non-string text counts as missing. The limit is
// checked in every mode, even for show: negative, fractional and string values are all refused.
TEST(WorkflowShowTool, RefusesBadCallsBeforeReadingThePack) {
  const std::string kinds = "standards|skills|profiles|registry|schemas|rules|templates|label-policy|seed|all";
  const struct {
    std::string input;
    std::string refusal;
  } cases[] = {
      {R"({"mode": "list"})", "workflowshow: mode list needs kind (" + kinds + ")"},
      {R"({"mode": "show", "kind": "  ", "id": "x"})", "workflowshow: mode show needs kind (" + kinds + ")"},
      {R"({"mode": "Show", "kind": "standard"})", "workflowshow: unknown mode \"Show\" (want list, show or search)"},
      {R"({"kind": "standard"})", "workflowshow: unknown mode \"\" (want list, show or search)"},
      {R"({"mode": "a\"b", "kind": "standard"})", "workflowshow: unknown mode \"a\"b\" (want list, show or search)"},
      {R"({"mode": "show", "kind": "standard", "id": " "})", "workflowshow: mode show needs id"},
      {R"({"mode": "search", "query": "  "})", "workflowshow: mode search needs query"},
      {R"({"mode": "search", "query": 3})", "workflowshow: mode search needs query"},
      {R"({"mode": "list", "kind": "rule", "limit": -1})", "workflowshow: limit is 0 or more (0 = all)"},
      {R"({"mode": "search", "query": "x", "limit": 2.5})", "workflowshow: limit is 0 or more (0 = all)"},
      {R"({"mode": "show", "kind": "rule", "id": "rule.long", "limit": "10"})",
       "workflowshow: limit is 0 or more (0 = all)"},
      {R"({"mode": "list", "kind": "skil"})",
       "workflowshow: 모르는 종류 \"skil\" (쓸 수 있는 것: " + kinds + ")"},
      {R"({"mode": "show", "kind": "rule", "id": "nope"})",
       "workflowshow: \"nope\"에 맞는 문서가 없다 (종류 rule). 목록은 quv workflow list rules"},
      {R"({"mode": "show", "kind": "rule", "id": "rule.long", "lines": "5", "toc": true})",
       "workflowshow: "},
  };
  for (const auto& c : cases) {
    const ToolOutput out = call(c.input);
    EXPECT_TRUE(out.isError) << c.input;
    // A bare prefix as the expected text means that the wording after it is left open. It is used
    // for the case that gives lines and toc together.
    if (c.refusal == "workflowshow: ") {
      EXPECT_TRUE(out.content.starts_with(c.refusal)) << out.content;
    } else {
      EXPECT_EQ(out.content, c.refusal) << c.input;
    }
  }
}

TEST(WorkflowShowTool, RunsTheRenderingsWithTheNormalisedInput) {
  // The kind is trimmed and lower-cased, and toc has no effect on a list.
  const ToolOutput listed = call(R"({"mode": "list", "kind": " Skills ", "toc": true})");
  EXPECT_FALSE(listed.isError);
  EXPECT_EQ(listed.content, "ID            버전  절  크기  보정      제목\nskill.review  0.1   1   10B   quv 작성  Review\n"
                            "1개 · " + P());
  const ToolOutput whole = call(R"({"mode": "show", "kind": "rule", "id": " rule.long ", "section": ""})");
  EXPECT_FALSE(whole.isError) << whole.content;
  EXPECT_TRUE(whole.content.ends_with("110  line 110\n알려진 문제 1건 (원문은 그대로 둠):\n  L5  버전 다름  2.0"));
  const ToolOutput ranged = call(R"({"mode": "show", "kind": "rule", "id": "rule.long", "lines": "98-99"})");
  EXPECT_NE(ranged.content.find("\nL98-99\n98  line 98\n99  line 99\n"), std::string::npos) << ranged.content;
  const ToolOutput found = call(R"({"mode": "search", "query": " line 1 ", "limit": 0})");
  EXPECT_TRUE(found.content.ends_with("\n22줄 · " + P())) << found.content;
  // "줄 중" appears in the summary when the limit hides some matches, so its absence means that
  // nothing was cut.
  EXPECT_EQ(call(R"({"mode": "search", "query": "line 1"})").content.find("줄 중"), std::string::npos)
      << "the default limit of 50 shows all 22";
  EXPECT_EQ(call(R"({"mode": "search", "query": "## Title"})").content, "찾은 줄 없음: \"## Title\" · " + P())
      << "without a kind every kind but the seed files";
  EXPECT_EQ(call(R"({"mode": "search", "query": "## Title", "seed": true})").content,
            "seed.a:1 §1 Title | ## Title\n1줄 · " + P());
  // "all" leaves seed files out of lists and searches, yet showing one by its id under "all" still
  // finds it.
  EXPECT_TRUE(call(R"({"mode": "show", "kind": "all", "id": "seed.nested"})").content.starts_with("seed.nested · seed"));
}

TEST(WorkflowShowTool, SpecAndReadOnly) {
  WorkflowShowTool tool(test::smallPack());
  const ToolSpec spec = tool.spec();
  EXPECT_EQ(spec.name, "WorkflowShow");
  EXPECT_TRUE(spec.description.ends_with(
      "make independent reads parallel calls in one turn. kind: "
      "standards|skills|profiles|registry|schemas|rules|templates|label-policy|seed|all."));
  // Only mode is required by the schema, because search works without a kind; what list and show
  // need beyond it is checked when the tool runs.
  EXPECT_EQ(spec.inputSchema.find("required")->jsonString(), R"(["mode"])");
  EXPECT_EQ(spec.inputSchema.find("properties")->find("kind")->find("description")->jsonString(),
            "\"list/show: the kind (standards|skills|profiles|registry|schemas|rules|templates|label-policy|seed|all);"
            " search: narrows the kinds (default all)\"");
  EXPECT_TRUE(tool.isReadOnly());
  // The folder passed here does not matter to the answer: a path that does not exist still gives
  // true.
  EXPECT_TRUE(tool.readsOnly(JSONValue::parse(R"({"mode": "list"})").value(), "/nonexistent"));
  EXPECT_EQ(WorkflowShowTool::embedded(), nullptr) << "this test program carries no built-in pack";
}

}  // namespace
}  // namespace quv::workflow
