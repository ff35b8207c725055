/*
 * Tests a list that keeps one element in place and moves to the heap when it needs more room,
 * using std::vector as the reference. The first test takes lists of several sizes through
 * construction, copying, moving and self-assignment; the second follows one list through
 * reserving, filling, growing and clearing, then checks comparison and bounds. The strings own
 * heap memory themselves, so element lifetimes matter as well as values.
 */
#include "engine/base/small_list.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quv {
namespace {

// Texts past the string's own in-place room, so a lost, doubled or stale element shows under the sanitizers.
std::vector<std::string> texts(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(std::string(40, static_cast<char>('a' + i)) + std::to_string(i));
  return out;
}

// Lists that stay in place (none, one) and lists that went to the heap, each through every way of making,
// copying and moving one.
TEST(SmallList, KeepsItsElementsInPlaceAndOnTheHeapThroughCopiesAndMoves) {
  for (std::size_t n : {0, 1, 2, 3, 9}) {
    const std::vector<std::string> want = texts(n);
    SmallList<std::string> list;
    for (const std::string& t : want) list.push_back(t);
    ASSERT_EQ(list.size(), n);
    EXPECT_EQ(list.empty(), n == 0);
    EXPECT_EQ(list, want) << n;
    EXPECT_EQ(list.toVector(), want) << n;
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), want) << n;
    if (n > 0) {
      EXPECT_EQ(list.front(), want.front());
      EXPECT_EQ(list.back(), want.back());
      EXPECT_EQ(list[n - 1], want[n - 1]);
      EXPECT_EQ(list.data(), &list.front());
    }

    SmallList<std::string> copy = list;
    EXPECT_EQ(copy, list) << n;
    if (n > 0) {
      copy.front() += "!";
      EXPECT_EQ(list.front(), want.front()) << "a copy owns its elements";
    }

    SmallList<std::string> moved = std::move(list);
    EXPECT_EQ(moved, want) << n;
    EXPECT_TRUE(list.empty()) << "a moved-from list is empty";
    list.push_back("again");
    EXPECT_EQ(list, std::vector<std::string>{"again"}) << "and can be filled again";

    // Starting with five heap elements makes the assignment replace existing contents, with fewer
    // elements for n up to 3 and more for n = 9.
    SmallList<std::string> assigned = texts(5);
    assigned = moved;
    EXPECT_EQ(assigned, want) << n;
    assigned = std::move(moved);
    EXPECT_EQ(assigned, want) << n;
    EXPECT_TRUE(moved.empty());
    const SmallList<std::string>& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned, want) << "assigning a list to itself keeps it";

    // The inner copy is the vector given up to the list; want must stay intact for the later
    // comparisons.
    EXPECT_EQ(SmallList<std::string>(std::vector<std::string>(want)), want) << "made from a vector it takes";
    EXPECT_EQ(SmallList<std::string>(std::move(assigned)).toVector(), want);
    SmallList<std::string> emptied = want;
    EXPECT_EQ(std::move(emptied).toVector(), want);
    EXPECT_TRUE(emptied.empty()) << "moving the elements out empties the list";
  }
}

TEST(SmallList, GrowsShrinksAndComparesLikeAVector) {
  SmallList<std::string> list;
  list.reserve(1);
  EXPECT_EQ(list.capacity(), 1u) << "one fits in place";
  std::string& first = list.emplace_back(40, 'x');
  EXPECT_EQ(&first, &list.front());
  list.reserve(4);
  EXPECT_EQ(list.capacity(), 4u);
  EXPECT_EQ(list, std::vector<std::string>{std::string(40, 'x')}) << "moving to the heap keeps the element";
  // One element is present and four fit, so the three pushes below fill the room exactly and the
  // address must not change. The push after them has to grow.
  const std::string* before = list.data();
  for (const std::string& t : texts(3)) list.push_back(t);
  EXPECT_EQ(list.data(), before) << "reserved room is used without moving";
  ASSERT_EQ(list.size(), list.capacity());
  // The argument refers to an element inside the storage that growth replaces, so the new element
  // must be made from it before that storage is moved from or released.
  list.push_back(list.front());
  EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(list.back(), std::string(40, 'x')) << "an element added from one of the list's own, as the list grows";

  list.pop_back();
  EXPECT_EQ(list.size(), 4u);
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_GE(list.capacity(), 4u) << "clearing keeps the room";

  EXPECT_EQ(SmallList<std::string>({"a", "b"}), SmallList<std::string>({"a", "b"}));
  EXPECT_NE(SmallList<std::string>({"a", "b"}), SmallList<std::string>({"a"}));
  EXPECT_NE(SmallList<std::string>({"a"}), SmallList<std::string>({"b"}));
  // Both sides hold no visible text, but the sizes are 0 and 1, so they must differ.
  EXPECT_NE(SmallList<std::string>{}, std::vector<std::string>{""});
  EXPECT_THROW((void)SmallList<std::string>({"a"}).at(1), std::out_of_range);
}

}  // namespace
}  // namespace quv
