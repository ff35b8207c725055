#include "support/scripted_cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/file_wait.h"

namespace quv::test {

ScriptedCLI::ScriptedCLI(std::string_view prelude) {
  const auto d = dir_.path().string();
  ::mkfifo((dir_.path() / "cue").c_str(), 0600);
  // Opened for reading and writing, so opening never blocks and the script's reads never see an end.
  cue_ = ::open((dir_.path() / "cue").c_str(), O_RDWR | O_CLOEXEC);
  std::string script = "#!/bin/sh\n";
  // The environment first: once the arguments are in place (moved there whole), both are complete.
  script += "/usr/bin/env > '" + d + "/env'\n";
  script += "printf '%s\\n' \"$@\" > '" + d + "/args.tmp'; /bin/mv '" + d + "/args.tmp' '" + d + "/args'\n";
  script += std::string(prelude) + "\n";
  // A background command's input would be /dev/null: hand it the real one through another descriptor.
  script += "exec 3<&0\n/bin/cat <&3 > '" + d + "/input' &\nexec 3<&-\n";
  script +=
      "while IFS= read -r line; do\n"
      "  case \"$line\" in\n"
      "    'EXIT '*) printf '%s\\n' \"${line#EXIT }\" >&2; exit 3;;\n"
      "    *) printf '%s\\n' \"$line\";;\n"
      "  esac\n"
      "done < '" +
      d + "/cue'\n";
  const auto cli = dir_.write("cli", script);
  ::chmod(cli.c_str(), 0755);
}

ScriptedCLI::~ScriptedCLI() {
  if (cue_ >= 0) ::close(cue_);
}

void ScriptedCLI::say(std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  std::string_view rest = bytes;
  while (!rest.empty()) {
    ssize_t written = ::write(cue_, rest.data(), rest.size());
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void ScriptedCLI::sayAll(const std::vector<std::string>& lines) {
  for (const auto& line : lines) say(line);
}

std::vector<std::string> ScriptedCLI::arguments(std::chrono::milliseconds wait) const {
  return waitForLines(dir_.path() / "args", wait);
}

std::map<std::string, std::string> ScriptedCLI::environment(std::chrono::milliseconds wait) const {
  arguments(wait);
  return readEnvironment(dir_.path() / "env");
}

std::string ScriptedCLI::input() const { return readWholeFile(dir_.path() / "input"); }

bool ScriptedCLI::waitForInput(std::string_view text, std::chrono::milliseconds wait) const {
  return waitFor(wait, [&] { return input().find(text) != std::string::npos; });
}

}  // namespace quv::test
