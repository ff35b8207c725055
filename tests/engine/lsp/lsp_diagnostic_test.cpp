#include "engine/lsp/lsp_diagnostic.h"

#include <gtest/gtest.h>

#include <string>

namespace quv {
namespace {

TEST(LSPDiagnostic, ReadFromAPublishedList) {
  auto list = JSONValue::parse(R"([
    {"range": {"start": {"line": 4, "character": 2.9}}, "severity": 2.9, "message": "m", "source": "s"},
    {"severity": -1.5, "message": 3},
    "text",
    {"range": {"start": {"line": "4"}}, "severity": 1e300}
  ])");
  ASSERT_TRUE(list);
  EXPECT_EQ(LSPDiagnostic::listFrom(&*list),
            (std::vector<LSPDiagnostic>{
                {4, 2, 2, "m", "s"}, {0, 0, -1, "", ""}, {0, 0, 0, "", ""}, {0, 0, INT64_MAX, "", ""}}));
  JSONValue notAList = JSONObject{};
  EXPECT_TRUE(LSPDiagnostic::listFrom(&notAList).empty());
  EXPECT_TRUE(LSPDiagnostic::listFrom(nullptr).empty());
  EXPECT_EQ(LSPDiagnostic::severityName(3), "info");
  EXPECT_EQ(LSPDiagnostic::severityName(0), "diagnostic");
}

TEST(LSPFileDiagnostics, SummaryAndNotice) {
  const LSPFileDiagnostics three{"/src/app/main.go",
                                 {{11, 4, 1, "undefined: x", "compiler"}, {3, 0, 1, "e", ""}, {1, 0, 2, "w", ""}}};
  EXPECT_EQ(three.summaryLine(),
            "[lsp diagnostics] main.go:12: undefined: x (error, compiler) — 3 problem(s) (2 error(s), 1 warning(s))");
  EXPECT_EQ(three.noticeRow(),
            "⚠ main.go:12: undefined: x (error, compiler) — 3 problem(s) (2 error(s), 1 warning(s))");

  // One diagnostic: no tail. The summary trims the message, the notice keeps it as it is.
  const LSPFileDiagnostics one{"/a/b.py", {{0, 0, 4, "  unused\nimport \n", ""}}};
  EXPECT_EQ(one.summaryLine(), "[lsp diagnostics] b.py:1: unused\nimport (hint)");
  EXPECT_EQ(one.noticeRow(), "⚠ b.py:1:   unused\nimport \n (hint)");

  // Hints count as problems but neither as errors nor warnings.
  const LSPFileDiagnostics hints{"/a/c.rs", {{0, 0, 4, "h", ""}, {0, 0, 4, "h", ""}, {0, 0, 0, "x", ""}}};
  EXPECT_EQ(hints.summaryLine(), "[lsp diagnostics] c.rs:1: h (hint) — 3 problem(s) (0 error(s), 0 warning(s))");
}

TEST(LSPFileDiagnostics, ClipsBetweenWholeScalars) {
  // 199 ASCII bytes, then a Hangul syllable (3 bytes) that would cross the 200-byte limit.
  const std::string message = std::string(199, 'a') + "가나";
  const LSPFileDiagnostics file{"/x/k.c", {{0, 0, 1, message, ""}}};
  EXPECT_EQ(file.summaryLine(), "[lsp diagnostics] k.c:1: " + std::string(199, 'a') + "… (error)");
  // Exactly at the limit: unchanged.
  const std::string fits = std::string(197, 'a') + "가";
  EXPECT_EQ((LSPFileDiagnostics{"/x/k.c", {{0, 0, 1, fits, ""}}}.summaryLine()),
            "[lsp diagnostics] k.c:1: " + fits + " (error)");
  // The notice cuts at 120 bytes.
  std::string hangul;
  for (int i = 0; i < 50; ++i) hangul += "한";
  EXPECT_EQ(lsp_text::clip(hangul, 120), hangul.substr(0, 120) + "…");
  EXPECT_EQ(lsp_text::clip(hangul, 121), hangul.substr(0, 120) + "…");
  EXPECT_EQ(lsp_text::clip("abc", 3), "abc");
}

}  // namespace
}  // namespace quv
