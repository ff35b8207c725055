#include "support/standin_cli.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/file_wait.h"

namespace quv::test {

namespace {

// Quotes for the shell: a single quote closes the string, adds an escaped quote and reopens it, so
// it's becomes 'it'\''s'.
std::string quoted(const std::filesystem::path& path) {
  std::string out = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

StandInCLI::StandInCLI() {
  dir_.write("script", "");
  const auto cli = dir_.write("cli", "#!/bin/sh\nexec " + quoted(QUV_STANDIN_CLI_PATH) + " " + quoted(dir_.path()) +
                                         " \"$@\"\n");
  ::chmod(cli.c_str(), 0755);
}

// The payload is preceded by its byte count, so it may hold line feeds itself. say("ok") has the
// payload "ok" plus a line feed, hence the head "say 3".
StandInCLI& StandInCLI::step(std::string_view verb, std::string_view payload) {
  std::ofstream script(dir_.path() / "script", std::ios::binary | std::ios::app);
  script << verb << ' ' << payload.size() << '\n' << payload << '\n';
  return *this;
}

StandInCLI& StandInCLI::await(std::string_view text) { return step("await", text); }
StandInCLI& StandInCLI::say(std::string_view line) { return step("say", std::string(line) + "\n"); }
StandInCLI& StandInCLI::write(std::string_view bytes) { return step("say", bytes); }
StandInCLI& StandInCLI::complain(std::string_view text) { return step("err", text); }
StandInCLI& StandInCLI::hold() { return step("hold", ""); }
StandInCLI& StandInCLI::exit(int status) { return step("exit", std::to_string(status)); }

std::vector<std::string> StandInCLI::arguments(std::chrono::milliseconds wait) const {
  return waitForLines(dir_.path() / "args", wait);
}

std::map<std::string, std::string> StandInCLI::environment(std::chrono::milliseconds wait) const {
  // Called only to wait: the appearance of `args` is taken as the sign that the other records are
  // there too.
  arguments(wait);
  return readEnvironment(dir_.path() / "env");
}

std::filesystem::path StandInCLI::directory(std::chrono::milliseconds wait) const {
  arguments(wait);
  return readWholeFile(dir_.path() / "cwd");
}

std::string StandInCLI::input() const { return readWholeFile(dir_.path() / "input"); }

bool StandInCLI::waitForInput(std::string_view text, std::chrono::milliseconds wait) const {
  return waitFor(wait, [&] { return input().find(text) != std::string::npos; });
}

}  // namespace quv::test
