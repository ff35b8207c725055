// libarchive is loaded by name when first needed; a library that is missing or lacks a function gives no table.
#include "core/update/install/archive_library.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

TEST(ArchiveLibrary, TheSystemsLibraryLoadsAndOthersSayWhyNot) {
  ASSERT_NE(ArchiveLibrary::get(), nullptr);
  EXPECT_EQ(ArchiveLibrary::get(), ArchiveLibrary::get());
  std::string why;
  EXPECT_FALSE(ArchiveLibrary::load("libquv-no-such-archive.so", why));
  EXPECT_NE(why.find("libquv-no-such-archive.so"), std::string::npos) << why;
  why.clear();
  EXPECT_FALSE(ArchiveLibrary::load("libz.so.1", why));  // loads, but is no libarchive
  EXPECT_EQ(why, "no archive_read_new");
}

}  // namespace
}  // namespace quv
