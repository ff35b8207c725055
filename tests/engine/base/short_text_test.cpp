/*
 * Exercises two value types: a text that stores short contents in place, and a box that behaves
 * like std::optional. The text is taken through construction, copy, move, assignment and clearing
 * at each length, with a std::string as the reference, and is then used where a string would be.
 * The box is checked for emptiness, comparison, conversion and independent copies.
 */
#include "engine/base/short_text.h"

#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/base/boxed.h"

namespace quv {
namespace {

// Texts on both sides of the in-place limit, and the empty one.
TEST(ShortText, HoldsTextsOfEveryLengthAcrossTheInlineLimit) {
  for (std::size_t n : {0, 1, 36, 37, 38, 39, 40, 200}) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('A' + i % 26));
    ShortText t(text);
    EXPECT_EQ(t.view(), text) << n;
    EXPECT_EQ(t.size(), n);
    EXPECT_EQ(t.empty(), n == 0);

    ShortText copy = t;
    EXPECT_EQ(copy, t) << n;
    ShortText moved = std::move(copy);
    EXPECT_EQ(moved.view(), text) << n;
    EXPECT_TRUE(copy.empty()) << "a moved-from text is empty";

    ShortText assigned("x");
    assigned = moved;
    EXPECT_EQ(assigned.str(), text) << n;
    // The source view points into the storage being overwritten, so the assignment must not lose
    // those bytes first. For n = 40 it keeps the last 20 characters; for n = 200 the remaining 100
    // are still past the limit.
    assigned = std::string_view(assigned).substr(n / 2);  // from its own bytes
    EXPECT_EQ(assigned.view(), std::string_view(text).substr(n / 2)) << n;
    const ShortText& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.view(), std::string_view(text).substr(n / 2)) << n;
    assigned.clear();
    EXPECT_TRUE(assigned.empty());
  }
}

TEST(ShortText, ComparesAndConvertsLikeAString) {
  const ShortText id("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  const std::string same = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  EXPECT_TRUE(id == same);
  EXPECT_TRUE(same == id);
  EXPECT_TRUE(id == "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_TRUE(id != std::string_view("E621E1F8"));
  EXPECT_LT(ShortText("a"), ShortText("b"));
  const std::string out = id;
  EXPECT_EQ(out, same);
  std::string joined = "[";
  joined += id;
  EXPECT_EQ(joined, "[" + same);
  std::ostringstream printed;
  printed << id;
  EXPECT_EQ(printed.str(), same);
}

TEST(Boxed, ReadsLikeAnOptional) {
  Boxed<std::string> model;
  EXPECT_FALSE(model);
  EXPECT_EQ(model, std::nullopt);
  EXPECT_EQ(model.value_or("none"), "none");
  model = "opus";
  EXPECT_TRUE(model == "opus");
  EXPECT_FALSE(model == "sonnet");
  EXPECT_EQ(model, std::optional<std::string>("opus"));
  EXPECT_NE(model, std::optional<std::string>());
  const std::optional<std::string> back = model;
  EXPECT_EQ(back, "opus");
  Boxed<std::string> copy = model;
  copy->append("!");
  EXPECT_EQ(*model, "opus") << "copies hold their own value";
  // The arguments go to the string's constructor, so (3, 'x') replaces the old value with three
  // x's and the new value is returned.
  EXPECT_EQ(copy.emplace(3, 'x'), "xxx");
  model = std::optional<std::string>();
  EXPECT_FALSE(model);
  // A plain int must convert to the boxed 64-bit type, both when assigned and when compared.
  Boxed<std::int64_t> version;
  version = 1;
  EXPECT_TRUE(version == 1);
}

}  // namespace
}  // namespace quv
