/*
 * Checks the helpers that turn raw, possibly missing name parts into text to show, and the reader
 * that takes those parts from an ID token. The first three tests walk tables of UTF-8 input, in
 * which std::nullopt stands for an absent part. The last one builds tokens through token() and
 * expects a malformed one to give empty Claims, not an error.
 */
#include "engine/account/person_name.h"

#include <gtest/gtest.h>

#include "id_token.h"

namespace quv::person_name {
namespace {

using Opt = std::optional<std::string>;

// White space goes beyond ASCII: the second case holds U+3000, U+2028 and U+0085, and a later one
// the no-break space U+00A0. Input with nothing else in it becomes nullopt, so callers need no
// separate test for blank text.
TEST(PersonName, CleanCollapsesEveryKindOfWhiteSpace) {
  const std::pair<Opt, Opt> cases[] = {
      {"  Anna \n Maria  Smith\t", "Anna Maria Smith"},
      {"\xE3\x80\x80\xEA\xB9\x80\xE2\x80\xA8\xEB\xAF\xBC\xEC\x88\x98\xC2\x85", "\xEA\xB9\x80 \xEB\xAF\xBC\xEC\x88\x98"},
      {"a\r\nb", "a b"},
      {"e\xCC\x81mile", "e\xCC\x81mile"},  // a combining mark stays with its letter
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"\n\t\xC2\xA0", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(clean(input), expected) << input.value_or("<none>");
}

// The family name comes first, and the space goes only when both parts contain Hangul, so "Kim"
// with a Hangul given name keeps it. The user name counts only when both names are blank.
TEST(PersonName, DisplayJoinsKoreanNamesWithoutASpace) {
  struct Case {
    Opt family, given, user, expected;
  };
  const Case cases[] = {
      {"\xEA\xB9\x80", "\xEB\xAF\xBC\xEC\x88\x98", std::nullopt, "\xEA\xB9\x80\xEB\xAF\xBC\xEC\x88\x98"},  // 김 민수
      {"Kim", "\xEB\xAF\xBC\xEC\x88\x98", std::nullopt, "Kim \xEB\xAF\xBC\xEC\x88\x98"},
      {"Smith", "Anna", "asmith", "Smith Anna"},
      {std::nullopt, "  Anna  ", "asmith", "Anna"},
      {" Smith ", "  ", std::nullopt, "Smith"},
      {std::nullopt, std::nullopt, "  a.smith ", "a.smith"},
      {"", " ", "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"\xE1\x84\x80", "\xE3\x85\x8F", std::nullopt, "\xE1\x84\x80\xE3\x85\x8F"},  // jamo and compatibility jamo
      {"\xEA\xB9\x80 Lee", "\xEB\xAF\xBC", std::nullopt, "\xEA\xB9\x80 Lee\xEB\xAF\xBC"},  // any Hangul scalar counts
  };
  for (const auto& c : cases) EXPECT_EQ(display(c.family, c.given, c.user), c.expected) << c.family.value_or("-");
}

// A character here may span several code points: the thumbs-up and its skin tone stay together as
// eight bytes.
TEST(PersonName, InitialIsOneUpperCasedCharacter) {
  struct Case {
    Opt family, given, user;
    // Not optional, unlike the display table: without any usable part the initial is an empty
    // string.
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "\xC3\xA9mile", std::nullopt, "\xC3\x89"},   // émile gives É
      {std::nullopt, "e\xCC\x81mile", std::nullopt, "\xC3\x89"},  // decomposed émile gives É too
      {"\xC3\x9F"
       "er",
       std::nullopt, std::nullopt, "SS"},  // ß gives two capital S
      {"  ", " kim", "user", "K"},
      {"\xEA\xB9\x80", "\xEB\xAF\xBC\xEC\x88\x98", std::nullopt, "\xEA\xB9\x80"},
      {std::nullopt, std::nullopt,
       "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
       "bob",
       "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
      {" ", "", std::nullopt, ""},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(initial(c.family, c.given, c.user), c.expected) << c.expected;
}

std::string token(std::string_view payload, std::string_view signature = "sig") {
  return test::unsignedIDToken(payload, signature);
}

TEST(PersonName, ClaimsOfAnUncheckedToken) {
  const Claims none{};
  // "?>?" encodes with "+" and "/" in standard base64: the token's "-" and "_" must be mapped back.
  const std::string payload = R"({"family_name":" Kim ","given_name":"Min\nsu","preferred_username":"mkim","x":"?>?"})";
  // Values arrive cleaned: the JSON escape \n in the given name decodes to a line feed, which
  // becomes one space.
  const Claims expected{"Kim", "Min su", "mkim"};
  EXPECT_EQ(claims(token(payload)), expected);
  EXPECT_EQ(claims(token(payload, "")), expected);  // the signature is not looked at
  EXPECT_EQ(claims(token(payload, "!!not base64!!")), expected);
  // A claim that is not a string reads as absent.
  EXPECT_EQ(claims(token(R"({"family_name":7,"given_name":null,"preferred_username":["a"]})")), none);
  EXPECT_EQ(claims(token(R"({"given_name":"Anna"})")), (Claims{std::nullopt, "Anna", std::nullopt}));

  const std::string good = token(payload);
  const std::string middle = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
  // A lone "A" carries six bits, too few for a byte. The last three decode properly but hold no
  // JSON object.
  const std::vector<std::string> badTokens = {
      "a." + middle,  "a." + middle + ".b.c", "a..b",           "", "nodots", "a.!!!.b", "a.A.b", "a." + middle + " .b",
      token("[1,2]"), token("not json"),      token("\"text\"")};
  for (const auto& bad : badTokens) {
    EXPECT_EQ(claims(bad), none) << bad;
  }
  EXPECT_EQ(claims(std::nullopt), none);
}

}  // namespace
}  // namespace quv::person_name
