// Whether this process has mapped a library whose path holds `name` ("/libcurl.so"): for the tests of libraries
// loaded when first needed.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace quv::test {

inline bool mapped(std::string_view name) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(name) != std::string::npos;
}

}  // namespace quv::test
