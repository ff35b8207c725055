// Peak memory of a benchmark's work: the kernel's high-water mark of this process, and that of the program
// run again in a measuring mode (it prints its own peak when done), less the same program doing nothing.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

// This process's peak resident memory in bytes, from the kernel's high-water mark.
inline std::size_t peakResidentBytes() {
  std::size_t kilobytes = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "VmHWM: %zu kB", &kilobytes) == 1) break;
    }
    std::fclose(f);
  }
  return kilobytes * 1024;
}

// The peak memory of this program run again with `args` (it prints its own peak when done), less that of
// the same program run with "--idle".
inline double peakBytesOf(const std::vector<std::string>& args) {
  auto peakOf = [](const std::vector<std::string>& argv) {
    std::string command = "/proc/" + std::to_string(::getpid()) + "/exe";
    for (const std::string& a : argv) {
      command += " '";
      command += a;
      command += "'";
    }
    double peak = 0;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      if (std::fscanf(pipe, "%lf", &peak) != 1) fmt::print(stderr, "the measuring child failed\n");
      ::pclose(pipe);
    }
    return peak;
  };
  return peakOf(args) - peakOf({"--idle"});
}
