// Reading the published test vectors of tests/data/e2e: hexadecimal, and the "Name = value" blocks of the NIST-style
// files (a block starts at each line that names `first`; "#" lines are comments).
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/hex.h"

namespace quv::test {

inline std::string vectorPath(const std::string& name) { return std::string(QUV_TESTDATA_DIR) + "/" + name; }

inline std::string readVectorFile(const std::string& name) {
  std::ifstream in(vectorPath(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

using VectorBlock = std::map<std::string, std::string>;

inline std::vector<VectorBlock> readVectorBlocks(const std::string& name, const std::string& first) {
  std::vector<VectorBlock> blocks;
  std::istringstream in(readVectorFile(name));
  VectorBlock block;
  std::string line;
  const auto flush = [&] {
    if (!block.empty()) blocks.push_back(std::move(block));
    block.clear();
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(' '));
      s.erase(s.find_last_not_of(' ') + 1);
      return s;
    };
    const std::string key = trim(line.substr(0, eq));
    if (key == first) flush();
    block[key] = trim(line.substr(eq + 1));
  }
  flush();
  return blocks;
}

}  // namespace quv::test
