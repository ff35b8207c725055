// Whole-file reads and writes for session tests that need exact bytes at absolute paths.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quv::testing {

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace quv::testing
