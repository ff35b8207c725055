/*
 * Table tests for two decisions: whether a found version counts as an update, and what a click on
 * the notice does. Both work on plain values, so no server, file or settings are needed.
 */
#include "core/update/check/update_decision.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

using Outcome = UpdateDecision::Outcome;
using Click = UpdateDecision::NoticeClick;

TEST(UpdateDecisionTest, OutcomeIsAvailableOnlyForAHigherVersion) {
  struct Case {
    const char* current;
    const char* latest;
    Outcome outcome;
  };
  // A release ranks above the development builds of its own numbers: 1.4.0-dev.7 to 1.4.0 is an
  // update, 1.4.0 to 1.4.0-dev.9 is not.
  const Case cases[] = {
      {"1.4.0", "1.4.0", Outcome::upToDate("1.4.0")},
      {"1.4.0-dev.7", "1.4.0", Outcome::available("1.4.0")},
      {"1.4.0", "1.4.0-dev.9", Outcome::upToDate("1.4.0-dev.9")},
      {"1.4.0", "1.3.9", Outcome::upToDate("1.3.9")},
      {"1.3.2", "1.4.0", Outcome::available("1.4.0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " / " + c.latest);
    const Outcome got = UpdateDecision::outcome(*AppVersion::parse(c.current), *AppVersion::parse(c.latest));
    EXPECT_EQ(got, c.outcome);
    EXPECT_EQ(got.clearsNotice(), c.outcome.kind == Outcome::Kind::upToDate);
  }
  // Equality must look at the kind too, since the version text is the same on both sides.
  EXPECT_NE(Outcome::available("1.4.0"), Outcome::upToDate("1.4.0"));
}

TEST(UpdateDecisionTest, NoticeClickOpensTheFolderOnlyForNonDevelopmentBuildsWithAFolder) {
  struct Case {
    std::optional<bool> dev;
    bool hasLatest;
    bool hasFolder;
    Click click;
  };
  // The folder opens only if the build is not known to be a development build and both a latest
  // version and a folder exist. Lacking any of these, the sheet is shown.
  const Case cases[] = {
      {false, true, true, Click::openFolder},
      {std::nullopt, true, true, Click::openFolder},  // no parsable version counts as not a development build
      {false, true, false, Click::showSheet},         // e.g. a plain-http source has no folder address
      {false, false, true, Click::showSheet},
      {std::nullopt, false, false, Click::showSheet},
      {true, true, true, Click::showSheet},
      {true, false, false, Click::showSheet},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpdateDecision::noticeClick(c.dev, c.hasLatest, c.hasFolder), c.click)
        << c.dev.has_value() << c.dev.value_or(false) << c.hasLatest << c.hasFolder;
  }
}

}  // namespace
}  // namespace quv
