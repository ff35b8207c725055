// The reference count of the pack benchmarks: grep run over unpacked documents.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quv::bench {

// The sum of grep's per-file counts of matching lines ("file:count" lines, as `grep -c` prints them).
inline long grepCount(const std::string& command) {
  long total = 0;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
      if (const char* colon = std::strrchr(line, ':')) total += std::strtol(colon + 1, nullptr, 10);
    }
    ::pclose(pipe);
  }
  return total;
}

}  // namespace quv::bench
