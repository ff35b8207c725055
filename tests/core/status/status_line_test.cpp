#include "core/status/status_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quv {
namespace {

TEST(StatusLine, CompactTokenCounts) {
  struct Case {
    std::int64_t n;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, "0"},
      {999, "999"},
      {1000, "1K"},
      {1234, "1.2K"},
      {1250, "1.3K"},
      {2000, "2K"},
      {99'949, "99.9K"},
      {99'950, "100K"},
      {123'456, "123K"},
      {131'072, "131K"},
      {999'499, "999K"},
      {999'999, "1M"},
      {1'500'000, "1.5M"},
      {2'000'000'000, "2B"},
      {1'500'000'000'000, "1500B"},
      {-1500, "-1.5K"},
      {-7, "-7"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372037B"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusLine::compact(c.n), c.text) << c.n;
}

}  // namespace
}  // namespace quv
