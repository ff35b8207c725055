/*
 * Pins which version texts AppVersion accepts, how it prints them and how it orders them. Parsing
 * is lenient about a few spellings, but printing gives one normal form that parses back to an
 * equal value. A development build carries a fourth number, and its absence marks a release, which
 * sorts after its development builds.
 */
#include "core/update/app_version.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

TEST(AppVersionTest, ParsesAndPrintsTheTwoForms) {
  struct Case {
    const char* text;
    AppVersion version;
    const char* printed;
  };
  // Outer whitespace, one leading v, leading zeros and a plus sign are accepted and vanish in
  // print.
  const Case cases[] = {
      {" v1.2.3\n", {1, 2, 3, std::nullopt}, "1.2.3"},
      {"1.02.3", {1, 2, 3, std::nullopt}, "1.2.3"},
      {"1.+2.3", {1, 2, 3, std::nullopt}, "1.2.3"},
      {"1.2.3-dev.0", {1, 2, 3, 0}, "1.2.3-dev.0"},
      {"1.4.0-dev.12", {1, 4, 0, 12}, "1.4.0-dev.12"},
      {"9223372036854775807.0.0", {INT64_MAX, 0, 0, std::nullopt}, "9223372036854775807.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = AppVersion::parse(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, c.version);
    EXPECT_EQ(parsed->description(), c.printed);
    EXPECT_EQ(AppVersion::parse(parsed->description()), parsed);
  }
}

TEST(AppVersionTest, RefusesEverythingElse) {
  // The first oversized number is INT64_MAX plus one, so overflow is refused and not wrapped or
  // clamped.
  for (const char* text : {"1.2", "1.2.3.4", "1..3", "1.2.3-rc.1", "1.2.3-dev.", "1.2.3-dev.x", "1.2.3-dev.-1",
                           "1.2.3-dev.5-x", "-dev.1", "", "0.0.0-dev", "V1.2.3", "vv1.2.3", "1.-2.3", "1. 2.3",
                           "9223372036854775808.0.0", "1.2.3-dev.99999999999999999999", "1.2.3-", "+"}) {
    EXPECT_FALSE(AppVersion::parse(text).has_value()) << text;
  }
}

TEST(AppVersionTest, DevelopmentBuildsComeBeforeTheirRelease) {
  // Dereferences unchecked, so pass it valid texts only.
  auto v = [](const char* text) { return *AppVersion::parse(text); };
  // Development numbers compare as numbers; as text, "10" would sort before "5".
  EXPECT_LT(v("1.2.3-dev.5"), v("1.2.3-dev.10"));
  EXPECT_LT(v("1.2.3-dev.10"), v("1.2.3"));
  EXPECT_LT(v("1.2.3"), v("1.2.4-dev.1"));
  EXPECT_LT(v("1.9.9"), v("1.10.0"));
  EXPECT_LT(v("0.99.99"), v("1.0.0-dev.0"));
  EXPECT_EQ(v("1.2.3"), v("v1.2.3"));
  EXPECT_NE(v("1.2.3"), v("1.2.3-dev.1"));
  EXPECT_FALSE(v("1.2.3") < v("1.2.3"));
  EXPECT_GE(v("1.2.3"), v("1.2.3-dev.999"));
}

}  // namespace
}  // namespace quv
