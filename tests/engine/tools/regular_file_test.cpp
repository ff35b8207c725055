#include "engine/tools/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace quv {
namespace {

// A bounded read stops at its limit whatever room the string has to grow into, from an empty string and
// from one already holding text, and stops at the end of a shorter file.
TEST(RegularFile, ReadUpToStopsAtTheLimit) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / ("quv-read-up-to-" + std::to_string(::getpid()));
  const std::string text(100, 'x');
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  struct Case {
    std::size_t limit;
    std::string before;
    std::size_t expected;
  };
  const Case cases[] = {{0, "", 0},   {1, "", 1},     {16, "", 16},   {17, "", 17},        {29, "", 29},
                        {31, "", 31}, {20, "abc", 20}, {99, "", 99},  {100, "", 100},      {101, "", 100},
                        {500, std::string(40, 'y'), 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string out = c.before;
    EXPECT_TRUE(regular_file::readUpTo(fd, c.limit, out));
    ::close(fd);
    EXPECT_EQ(out, text.substr(0, c.expected));
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace quv
