// Checks the private folder a wrapped CLI session made for itself: where it is, its name and that it and its home
// are the owner's only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "support/temp_dir.h"

namespace quv::test {

inline void expectSessionFolder(const std::filesystem::path& dir, const std::filesystem::path& parent,
                                std::string_view prefix) {
  EXPECT_EQ(dir.parent_path(), parent);
  EXPECT_TRUE(dir.filename().string().starts_with(prefix)) << dir;
  EXPECT_EQ(modeOf(dir) & 0777, 0700);
  EXPECT_EQ(modeOf(dir / "home") & 0777, 0700);
}

}  // namespace quv::test
