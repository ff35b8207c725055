#include "core/workspace/home_path.h"

#include <gtest/gtest.h>

#include <string>

namespace quv {
namespace {

TEST(HomePath, OnlyAWholeHomeComponentBecomesATilde) {
  struct Row {
    std::string path, home, shown;
  };
  const Row rows[] = {
      {"/home/ann/src", "/home/ann", "~/src"},
      {"/home/ann", "/home/ann", "~"},
      {"/home/ann/", "/home/ann", "~/"},
      {"/home/ann/src", "/home/ann/", "~/src"},
      // A sibling whose name begins with the home folder's is not inside it.
      {"/home/anna/src", "/home/ann", "/home/anna/src"},
      {"/srv/home/ann", "/home/ann", "/srv/home/ann"},
      {"/home/an", "/home/ann", "/home/an"},
      // No home, or the root as home: nothing is shortened.
      {"/home/ann/src", "", "/home/ann/src"},
      {"/etc", "/", "/etc"},
      {"", "/home/ann", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(home_path::abbreviated(row.path, row.home), row.shown) << row.path << " under " << row.home;
  }
}

}  // namespace
}  // namespace quv
