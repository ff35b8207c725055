// The stand-in command-line agent that StandInCLI starts: "standin_cli <folder> <arguments>...". It records its
// arguments, environment and working folder in <folder>, copies everything it reads to <folder>/input as it
// arrives, and plays <folder>/script: records "<verb> <length>\n<payload>\n", where the verb is one of
//   await  wait until the input after the last awaited text holds the payload (exit 0 when the input ends first)
//   say    write the payload to standard output
//   err    write the payload to standard error
//   hold   wait until the input ends
//   exit   exit with the payload's status
// and exits with status 0 at the end of the script.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

extern char** environ;

namespace {

std::mutex lock;
std::condition_variable changed;
std::string input;
bool ended = false;

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::write(fd, bytes.data(), bytes.size());
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void record(const std::filesystem::path& file, const std::string& text) {
  const auto partial = file.string() + ".tmp";
  std::ofstream(partial, std::ios::binary) << text;
  std::filesystem::rename(partial, file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::string env;
  for (char** each = environ; *each; ++each) env += std::string(*each) + "\n";
  record(folder / "env", env);
  std::error_code failed;
  record(folder / "cwd", std::filesystem::current_path(failed).string());
  std::string args;
  for (int i = 2; i < argc; ++i) args += std::string(argv[i]) + "\n";
  record(folder / "args", args);  // last: once it is there, every record is

  std::ostringstream script;
  script << std::ifstream(folder / "script", std::ios::binary).rdbuf();

  const int copy = ::open((folder / "input").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  std::thread([copy] {
    char buffer[65536];
    while (true) {
      ssize_t got = ::read(0, buffer, sizeof buffer);
      if (got <= 0) break;
      writeAll(copy, std::string_view(buffer, static_cast<std::size_t>(got)));
      std::lock_guard guard(lock);
      input.append(buffer, static_cast<std::size_t>(got));
      changed.notify_all();
    }
    std::lock_guard guard(lock);
    ended = true;
    changed.notify_all();
  }).detach();

  const std::string steps = script.str();
  std::size_t at = 0;
  std::size_t seen = 0;  // input before this offset was matched by an earlier await
  while (at < steps.size()) {
    const std::size_t space = steps.find(' ', at);
    const std::size_t newline = steps.find('\n', space);
    if (space == std::string::npos || newline == std::string::npos) return 2;
    const std::string verb = steps.substr(at, space - at);
    const std::size_t length = std::stoul(steps.substr(space + 1, newline - space - 1));
    const std::string payload = steps.substr(newline + 1, length);
    at = newline + 1 + length + 1;

    if (verb == "await") {
      std::unique_lock guard(lock);
      std::size_t found = std::string::npos;
      changed.wait(guard, [&] {
        found = input.find(payload, seen);
        return found != std::string::npos || ended;
      });
      if (found == std::string::npos) std::_Exit(0);
      seen = found + payload.size();
    } else if (verb == "say") {
      writeAll(1, payload);
    } else if (verb == "err") {
      writeAll(2, payload);
    } else if (verb == "hold") {
      std::unique_lock guard(lock);
      changed.wait(guard, [] { return ended; });
    } else if (verb == "exit") {
      std::_Exit(std::atoi(payload.c_str()));
    } else {
      return 2;
    }
  }
  std::_Exit(0);
}
