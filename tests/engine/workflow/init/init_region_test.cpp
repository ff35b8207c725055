// The managed region: markers found with CR LF ends, the inner text as bytes, every malformed case, and
// blocks that read back.
#include <gtest/gtest.h>

#include <string>

#include "engine/workflow/init/init_region.h"

namespace quv::workflow {
namespace {

using namespace WorkflowInit;

const std::string kStart = "<!-- quv-workflow:start t3 -->";
const std::string kEnd = "<!-- quv-workflow:end t3 -->";

TEST(InitRegion, FindsTheRegion) {
  struct Case {
    std::string name;
    std::string bytes;
    Region want;
  };
  const std::vector<Case> cases = {
      {"no marker", "# Project\ntext\n", {"", false}},
      {"empty file", "", {"", false}},
      {"inner text with its line feed", "a\n" + kStart + "\nx\ny\n" + kEnd + "\nb\n", {"x\ny\n", true}},
      {"CR LF ends, the inner text keeps its CRs", "a\r\n" + kStart + "\r\nx\r\n" + kEnd + "\r\n", {"x\r\n", true}},
      {"nothing between the markers", kStart + "\n" + kEnd + "\n", {"", true}},
      {"the end marker last, without a line feed", kStart + "\nx\n" + kEnd, {"x\n", true}},
  };
  for (const Case& c : cases) {
    const auto found = findRegion("t3", c.bytes);
    ASSERT_TRUE(found) << c.name << ": " << found.error().message;
    EXPECT_EQ(found->found, c.want.found) << c.name;
    EXPECT_EQ(found->inner, c.want.inner) << c.name;
  }
}

TEST(InitRegion, MalformedMarkers) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kStart + "\n" + kStart + "\n" + kEnd + "\n", "구역 시작 표시 2개, 끝 표시 1개(정확히 하나씩이어야 한다)"},
      {kStart + "\n", "구역 시작 표시 1개, 끝 표시 0개(정확히 하나씩이어야 한다)"},
      {kEnd + "\nx\n" + kStart + "\n", "구역 끝 표시가 시작 표시보다 앞에 있다"},
      {"  " + kStart + "\n" + kEnd + "\n", "quv-workflow 표시 줄이 정해진 꼴이 아니다: \"" + kStart + "\""},
      {"<!-- quv-workflow:start other -->\n", "quv-workflow 표시 줄이 정해진 꼴이 아니다: \"<!-- quv-workflow:start other -->\""},
      {"see <!-- quv-workflow: here\t\n", "quv-workflow 표시 줄이 정해진 꼴이 아니다: \"see <!-- quv-workflow: here\""},
  };
  for (const auto& [bytes, message] : cases) {
    const auto found = findRegion("t3", bytes);
    ASSERT_FALSE(found) << bytes;
    EXPECT_EQ(found.error(), (PlanError{"agents_region_malformed", message})) << bytes;
  }
}

TEST(InitRegion, BlocksReadBack) {
  EXPECT_EQ(regionBlock("t3", "x"), kStart + "\nx\n" + kEnd + "\n");
  EXPECT_EQ(regionBlock("t3", ""), kStart + "\n" + kEnd + "\n");
  EXPECT_EQ(regionBlock("t3", "x\n"), kStart + "\nx\n" + kEnd + "\n");
  for (const std::string inner : {"", "a\n", "a\r\n\nb\n"}) {
    EXPECT_EQ(findRegion("t3", "top\n" + regionBlock("t3", inner)).value().inner, inner);
  }
  EXPECT_EQ(regionMarkers("t3").start, kStart);
  EXPECT_EQ(regionMarkers("t3").end, kEnd);
}

}  // namespace
}  // namespace quv::workflow
