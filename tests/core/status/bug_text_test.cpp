/*
 * Checks how a bug report's status and operating system are worded: known statuses are translated
 * on an exact match, others pass through as one line, and the system line is shortened.
 */
#include "core/status/bug_text.h"

#include <gtest/gtest.h>

#include "core/status/dispatch_text.h"
#include "engine/base/text.h"

namespace quv::bug_text {
namespace {

TEST(BugText, Status) {
  EXPECT_EQ(status("open"), "접수");
  EXPECT_EQ(status("taken"), "확인 중");
  EXPECT_EQ(status("closed"), "처리 끝");
  for (const char* other : {"Open", "closed ", "", "wait\nnow\u202e"}) {
    EXPECT_EQ(status(other), dispatch_text::line(other)) << other;
  }
  EXPECT_EQ(status("wait\nnow"), "wait ⏎ now");
}

TEST(BugText, OperatingSystemLine) {
  EXPECT_EQ(os("6.1.0-18-amd64 x86_64"), "Linux 6.1.0-18-amd64 x86_64");
  // The words "Version" are dropped from both places, leaving the numbers.
  EXPECT_EQ(os("Version 14.5 (Build Version 2)"), "Linux 14.5 (Build 2)");
  EXPECT_EQ(os(""), "Linux ");

  // The limit is 100 characters with the prefix: "Linux " takes 6, leaving 94.
  const std::string long120(120, 'v');
  EXPECT_EQ(os(long120), "Linux " + std::string(94, 'v'));
  // Characters, not bytes: 120 Hangul syllables keep 94 whole ones.
  std::string hangul;
  for (int i = 0; i < 120; ++i) hangul += "한";
  const std::string cut = os(hangul);
  EXPECT_EQ(text::graphemeCount(cut), 100u);
  EXPECT_TRUE(text::isValidUTF8(cut));
}

}  // namespace
}  // namespace quv::bug_text
