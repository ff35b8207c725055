// Running a shell command from a test and reading what it prints.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace quv::test {

// Everything the command writes to stdout (add 2>&1 to the command for stderr too), and its wait status
// through `status` when asked. Nothing, with status -1, when the command cannot be started.
inline std::string commandOutput(const std::string& command, int* status = nullptr) {
  if (status != nullptr) *status = -1;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int code = ::pclose(pipe);
  if (status != nullptr) *status = code;
  return out;
}

}  // namespace quv::test
