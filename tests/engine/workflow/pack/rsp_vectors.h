// Reading the NIST CAVP response files of tests/data/aes: entries of "NAME = value" lines that start at
// "COUNT" (or "Count"), each under the last bracketed section line ("[ENCRYPT]", "[PTlen = 128]", ...), a
// bare "FAIL" line marking a decryption entry whose tag must be refused.
#pragma once

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/hex.h"

namespace quv::test {

struct RspEntry {
  std::string section;
  std::map<std::string, std::string> fields;
  bool fail = false;

  const std::string& at(const std::string& name) const {
    const auto found = fields.find(name);
    if (found == fields.end()) throw std::out_of_range("no field " + name);
    return found->second;
  }
};

inline std::vector<RspEntry> readRsp(const std::string& name) {
  std::ifstream in(std::string(QUV_TESTDATA_DIR) + "/aes/" + name);
  if (!in) throw std::runtime_error("cannot read " + name);
  const auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r"));
    s.erase(s.find_last_not_of(" \t\r") + 1);
    return s;
  };
  std::vector<RspEntry> entries;
  std::string section;
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    if (line == "FAIL") {
      if (entries.empty()) throw std::runtime_error("FAIL before any entry in " + name);
      entries.back().fail = true;
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) throw std::runtime_error("unreadable line in " + name + ": " + line);
    const std::string key = trim(line.substr(0, eq));
    if (key == "COUNT" || key == "Count") entries.push_back(RspEntry{section, {}, false});
    if (entries.empty()) throw std::runtime_error("field before any entry in " + name);
    entries.back().fields[key] = trim(line.substr(eq + 1));
  }
  return entries;
}

}  // namespace quv::test
