/*
 * Gives a test its own folder, with helpers to fill and inspect it. Setup failure throws, helper
 * failures mostly fail the running test, and cleanup ignores errors because it runs in a
 * destructor.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/base/files.h"

namespace quv::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so the same string afterwards holds the real
  // path.
  std::string pattern = (files::privateTempFolder() / "test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Folders a test made read-only would stop the removal of what is inside them.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); !ignored && it != fs::end(it);
       it.increment(ignored)) {
    // is_directory follows symbolic links, so without the second check a link could change the
    // mode of a folder outside this tree. The mode is widened before the iterator steps into the
    // folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

fs::path TempDir::write(const fs::path& relative, std::string_view content) const {
  const fs::path full = path_ / relative;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(content.data(), std::streamsize(content.size()));
  // Closing flushes the buffer, so the check below also catches write errors that only show up
  // then.
  out.close();
  EXPECT_TRUE(out.good()) << "cannot write " << full;
  return full;
}

std::string TempDir::read(const fs::path& relative) const {
  const fs::path full = path_ / relative;
  std::ifstream in(full, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << full;
    return {};
  }
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

mode_t modeOf(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order; sorting lets tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quv::test
