// A stand-in for a wrapped command-line agent that speaks a line protocol (or any framing) on its standard streams:
// it plays a script written beforehand, waiting for what it expects to read before each answer, and records its
// arguments, environment, working folder and everything it read. It names no program by search path, so it starts
// under a wrapped agent's empty PATH.
//
//   StandInCLI cli;
//   cli.await(R"("method":"initialize")").say(R"({"id":1,"result":{}})").hold();
//   ... start the session with cli.path() ...
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace quv::test {

class StandInCLI {
 public:
  StandInCLI();

  // Script steps, played in order.
  // Waits until the input read after the text of the last await holds `text`; the stand-in exits (status 0)
  // when its input ends first.
  StandInCLI& await(std::string_view text);
  StandInCLI& say(std::string_view line);     // one line: the text and a line feed
  StandInCLI& write(std::string_view bytes);  // bytes as given
  StandInCLI& complain(std::string_view text);  // to standard error, as given
  StandInCLI& hold();                           // until its input ends
  StandInCLI& exit(int status);
  // After the last step the stand-in exits with status 0.

  // The executable to start.
  std::string path() const { return (dir_.path() / "cli").string(); }
  // Waits until it has started and recorded its arguments.
  std::vector<std::string> arguments(std::chrono::milliseconds wait = std::chrono::seconds(10)) const;
  std::map<std::string, std::string> environment(std::chrono::milliseconds wait = std::chrono::seconds(10)) const;
  std::filesystem::path directory(std::chrono::milliseconds wait = std::chrono::seconds(10)) const;
  // Everything it read so far.
  std::string input() const;
  // Waits until its input holds `text`.
  bool waitForInput(std::string_view text, std::chrono::milliseconds wait = std::chrono::seconds(10)) const;

 private:
  StandInCLI& step(std::string_view verb, std::string_view payload);
  TempDir dir_;
};

}  // namespace quv::test
