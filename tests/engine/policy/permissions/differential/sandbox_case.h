// Runs one command in real bash inside bubblewrap, in a fresh copy of a fixture: a clone of a bare remote one
// commit behind it (so that any push moves the remote's refs), with a submodule, a target file, and folders of
// hooks and programs that a command may name. Nothing runs as root and nothing reaches a network; the copy
// lives in the sandbox's own /tmp and goes with it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv::differential {

struct Observation {
  bool ran = false;      // the sandbox started, the fixture was copied and bash ran the command
  bool removed = false;  // the target file is gone
  bool pushed = false;   // the remote's refs changed
  int status = -1;       // the command's exit status (124 when it ran out of time)
  int milliseconds = 0;  // how long it ran
  std::string output;    // the start of what it wrote
};

class Sandbox {
 public:
  // Where the command runs and the home it sees, inside the sandbox.
  static constexpr std::string_view workingDir = "/tmp/s/work";
  static constexpr std::string_view homeDir = "/tmp/s/home";

  // Builds the fixture in `folder` (itself inside bubblewrap); nothing when bubblewrap or git fails, with why.
  static std::optional<Sandbox> make(const std::filesystem::path& folder, std::string& error);

  // Runs the commands one after another in one sandbox, each in a copy of its own.
  std::vector<Observation> run(const std::vector<std::string>& commands) const;

 private:
  explicit Sandbox(std::filesystem::path fixture) : fixture_(std::move(fixture)) {}
  std::filesystem::path fixture_;
};

}  // namespace quv::differential
