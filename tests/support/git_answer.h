// git's answer for a fake that reads a real repository: one command through the shell, its output trimmed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/command_output.h"

namespace quv::test {

// The text in single quotes for the shell.
inline std::string shellQuoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// git's trimmed standard output in the folder (a work tree or a bare repository); nothing when it fails or
// prints nothing.
inline std::optional<std::string> gitAnswer(const std::filesystem::path& folder, std::string_view args) {
  int status = 0;
  std::string out = commandOutput("git -C " + shellQuoted(folder.string()) + " " + std::string(args) + " 2>/dev/null",
                                  &status);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (status != 0 || out.empty()) return std::nullopt;
  return out;
}

}  // namespace quv::test
