// Small helpers of the fakes that talk to a child through files: reading a whole file, polling for a
// condition with a deadline, and reading the argument and environment files a stand-in child records.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quv::test {

// The file's bytes; empty when it cannot be read.
inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Polls `done` every 5 ms until it holds (true) or `wait` has passed (false).
template <class Done>
bool waitFor(std::chrono::milliseconds wait, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The lines of a file the child writes once it has started (its arguments), waiting up to `wait` for it
// to appear; nothing when it does not.
inline std::vector<std::string> waitForLines(const std::filesystem::path& file, std::chrono::milliseconds wait) {
  if (!waitFor(wait, [&] { return std::filesystem::exists(file); })) return {};
  std::vector<std::string> lines;
  std::istringstream all(readWholeFile(file));
  for (std::string line; std::getline(all, line);) lines.push_back(line);
  return lines;
}

// A recorded environment, one "NAME=value" a line; lines without "=" are skipped.
inline std::map<std::string, std::string> readEnvironment(const std::filesystem::path& file) {
  std::map<std::string, std::string> env;
  std::istringstream all(readWholeFile(file));
  for (std::string line; std::getline(all, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return env;
}

}  // namespace quv::test
