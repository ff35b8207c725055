// A stand-in for a wrapped command-line agent: a shell script that records its arguments, its environment
// and every byte of its standard input, and writes the lines a test gives it, when the test gives them. A
// line "EXIT <text>" makes it write <text> to standard error and exit with status 3. It names programs by
// full path: a wrapped agent's search path holds nothing.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace quv::test {

class ScriptedCLI {
 public:
  // `prelude`: shell lines run first (after the records are written).
  explicit ScriptedCLI(std::string_view prelude = {});
  ~ScriptedCLI();
  ScriptedCLI(const ScriptedCLI&) = delete;
  ScriptedCLI& operator=(const ScriptedCLI&) = delete;

  std::string path() const { return (dir_.path() / "cli").string(); }
  // Writes one line (a newline is added) for the script to print.
  void say(std::string_view line);
  void sayAll(const std::vector<std::string>& lines);

  // Waits until the script has started and recorded its arguments.
  std::vector<std::string> arguments(std::chrono::milliseconds wait = std::chrono::seconds(10)) const;
  std::map<std::string, std::string> environment(std::chrono::milliseconds wait = std::chrono::seconds(10)) const;
  // Everything written to its standard input so far.
  std::string input() const;
  // Waits until its input holds `text`.
  bool waitForInput(std::string_view text, std::chrono::milliseconds wait = std::chrono::seconds(10)) const;

 private:
  TempDir dir_;
  int cue_ = -1;  // the writing end of the script's cue FIFO
};

}  // namespace quv::test
