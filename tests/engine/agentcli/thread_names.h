// The names of this process's threads, as the kernel shows them.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace quv::test {

inline std::set<std::string> threadNames() {
  std::set<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  return names;
}

}  // namespace quv::test
