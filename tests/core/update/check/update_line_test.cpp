/*
 * Checks the rules for moving between the release and the development line: which version may be
 * installed over which, and the Korean texts that offer and confirm the move.
 */
#include "core/update/check/update_line.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

AppVersion v(const char* text) { return *AppVersion::parse(text); }

TEST(UpdateLineTest, CrossingLinesIsAlwaysInstallableWithinALineOnlyUpward) {
  struct Case {
    const char* current;
    const char* latest;
    bool installable;
  };
  // Build numbers compare as numbers: dev.10 is above dev.9, though as text "10" would sort below
  // "9".
  const Case cases[] = {
      {"1.2.3", "1.2.3-dev.1", true},   // other line, although lower
      {"1.2.3-dev.9", "1.0.0", true},   // other line, much lower
      {"1.2.3", "1.2.3", false},
      {"1.2.3", "1.2.2", false},
      {"1.2.3", "1.2.4", true},
      {"1.2.3-dev.4", "1.2.3-dev.5", true},
      {"1.2.3-dev.5", "1.2.3-dev.5", false},
      {"1.2.3-dev.10", "1.2.3-dev.9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " -> " + c.latest);
    EXPECT_EQ(UpdateLine::installable(v(c.current), v(c.latest)), c.installable);
  }
}

TEST(UpdateLineTest, NamesAndMoveLabelsPointAtTheOtherLine) {
  EXPECT_EQ(UpdateLine::name(true), "개발판");
  EXPECT_EQ(UpdateLine::name(false), "정식판");
  // The argument is the running build, and the label names the line it is not on.
  EXPECT_EQ(UpdateLine::moveLabel(v("1.3.0")), "개발판으로 옮기기…");
  EXPECT_EQ(UpdateLine::moveLabel(v("1.3.0-dev.2")), "정식판으로 옮기기…");
}

TEST(UpdateLineTest, ConfirmationNamesBothBuildsAndWarnsOnlyWhenGoingLower) {
  // The particle follows how the last digit is read in Korean: 4 ends in a vowel and takes "로", 3
  // ends in a consonant and takes "으로". Moving to the development line also adds the warning about
  // unstable builds.
  EXPECT_EQ(UpdateLine::confirmation(v("1.3.0"), v("1.2.9-dev.4")),
            "개발판 1.2.9-dev.4로 옮깁니다 (지금 정식판 1.3.0). 지금보다 낮은 버전입니다. 지금 버전에만 있는 기능은 쓸 "
            "수 없게 됩니다. 개발판은 시험 중인 빌드라 불안정할 수 있습니다. 앞으로는 개발판 업데이트를 받습니다. "
            "세션과 설정은 그대로 둡니다. 설치하면 이 앱을 바꾸고 다시 시작합니다.");
  // A release is above every development build of the same numbers: no lower-version warning.
  EXPECT_EQ(UpdateLine::confirmation(v("1.2.3-dev.9"), v("1.2.3")),
            "정식판 1.2.3으로 옮깁니다 (지금 개발판 1.2.3-dev.9). 앞으로는 정식판 업데이트만 받습니다. 세션과 설정은 "
            "그대로 둡니다. 설치하면 이 앱을 바꾸고 다시 시작합니다.");
}

}  // namespace
}  // namespace quv
