/*
 * Sorts the helper's arguments into positional words, waits and keys, then picks the command by
 * its first word and the number of words. Each command's own status is passed on, while a command
 * line that fits none gives 2.
 */
#include "core/update/helper/helper_command.h"

#include <charconv>
#include <map>
#include <optional>

#include "core/update/helper/auto_install.h"
#include "core/update/helper/folder_exchange.h"
#include "core/update/helper/relaunch.h"
#include "core/update/helper/update_log.h"

namespace quv::helper_command {
namespace {

std::optional<std::chrono::milliseconds> milliseconds(const std::string& text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number, so "", "12x" and "-5" are refused, as is a value too large
  // for long long.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return std::chrono::milliseconds(value);
}

struct Parsed {
  std::vector<std::string> positional;
  std::map<std::string, std::chrono::milliseconds> waits;
  std::vector<std::string> keys;
};

std::optional<Parsed> parse(const std::vector<std::string>& arguments) {
  Parsed parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.rfind("--", 0) != 0) {
      parsed.positional.push_back(argument);
      continue;
    }
    if (i + 1 >= arguments.size()) return std::nullopt;
    // The value is taken whatever it looks like, even if it starts with "--", and the index moves
    // past it.
    const std::string& value = arguments[++i];
    if (argument == "--key") {
      // Keys add up over repeated options, whereas a repeated wait replaces the earlier one.
      parsed.keys.push_back(value);
    } else if (auto wait = milliseconds(value); wait && argument.ends_with("-wait")) {
      // "--quit-wait 500" is stored as "quit-wait" with 500 ms, the form of name that `take` looks
      // up.
      parsed.waits[argument.substr(2)] = *wait;
    } else {
      return std::nullopt;
    }
  }
  return parsed;
}

// A wait that was not given leaves the default in place.
void take(const Parsed& parsed, const char* name, std::chrono::milliseconds& wait) {
  if (auto found = parsed.waits.find(name); found != parsed.waits.end()) wait = found->second;
}

}  // namespace

int run(const std::vector<std::string>& arguments, int appFd, int log) {
  auto parsed = parse(arguments);
  if (!parsed || parsed->positional.empty()) return 2;
  const std::string& command = parsed->positional.front();
  if (command == folder_exchange::commandName) {
    // The 4 words include the command itself. Waits or keys are refused here, and the app's
    // descriptor is not needed; the last argument of the call is standard error.
    if (parsed->positional.size() != 4 || !parsed->waits.empty() || !parsed->keys.empty()) return 2;
    return folder_exchange::exchange(parsed->positional[1], parsed->positional[2], parsed->positional[3], 2);
  }
  const AppProcess app(appFd);
  if (command == relaunchName && parsed->positional.size() == 2) {
    RelaunchWaits waits;
    take(*parsed, "quit-wait", waits.quit);
    take(*parsed, "term-wait", waits.term);
    take(*parsed, "kill-wait", waits.kill);
    take(*parsed, "retry-wait", waits.retry);
    return relaunchApp(app, parsed->positional[1], waits, log);
  }
  if (command == autoInstallName && parsed->positional.size() == 4) {
    auto version = AppVersion::parse(parsed->positional[3]);
    // An unreadable version counts as a wrong command line, before any waiting for the app begins.
    if (!version) return 2;
    AutoInstallRequest request{.program = parsed->positional[1],
                               .dataFolder = parsed->positional[2],
                               .version = *version,
                               .keys = parsed->keys};
    take(*parsed, "quit-wait", request.quitWait);
    return autoInstall(app, request, log);
  }
  return 2;
}

}  // namespace quv::helper_command
