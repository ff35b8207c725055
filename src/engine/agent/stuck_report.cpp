/*
 * Writes a text report beside the session's transcript when a tool hangs, and tells a hook where
 * it is. handler() makes the callback; a call to it leads through write() and text() to
 * childProcesses(), which reads /proc into a plain table and lets treeFrom() cut out one process
 * and its descendants. The table's form, one line each with pid, ppid, state and name, is the
 * contract between processTable() and treeFrom(). StuckOnce stands apart and passes on only the
 * first signal it gets.
 */
#include "engine/agent/stuck_report.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "engine/base/isotime.h"

namespace quv {

// The flag is set under the lock but the sink runs after its release, so of several threads
// exactly one calls it, and a slow sink doesn't block the others.
void StuckOnce::fire(const std::string& tool) {
  {
    std::lock_guard g(lock);
    if (fired_) return;
    fired_ = true;
  }
  if (sink_) sink_(tool);
}

namespace stuck_report {

namespace {

struct ProcessLine {
  pid_t pid = 0;
  pid_t ppid = 0;
  std::string state;
  std::string name;
};

// A signed 32-bit decimal with an optional sign.
std::optional<pid_t> pidOf(std::string_view text) {
  // std::from_chars takes a leading minus but no plus, so the plus is removed by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text == "-") return std::nullopt;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be a number in range: 12a and 99999999999 both give nothing.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return static_cast<pid_t>(value);
}

std::vector<std::string_view> pieces(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// /usr/bin/sh becomes sh; a name that ends in a slash is kept whole, so the result isn't empty.
std::string lastComponent(std::string_view name) {
  const auto slash = name.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == name.size()) return std::string(name);
  return std::string(name.substr(slash + 1));
}

std::string utcFormat(WallTime t, const char* format) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace

std::string stamp(WallTime t) { return utcFormat(t, "%Y%m%dT%H%M%S"); }

std::string text(std::string_view tool, WallTime now, pid_t pid, std::string_view listing) {
  std::string out = fmt::format("quv stuck tool: {} at {} (pid {})\n\n== child processes (pid ppid state name)\n",
                                tool, utcFormat(now, "%Y-%m-%dT%H:%M:%SZ"), pid);
  out += listing;
  out += fmt::format(
      "\n== threads\nThis process keeps no dump of all its threads. For one, run: gdb -p {} -batch -ex 'thread "
      "apply all bt'\n",
      pid);
  return out;
}

std::string text(std::string_view tool, WallTime now) {
  const pid_t pid = getpid();
  return text(tool, now, pid, childProcesses(pid));
}

// Collects descendants in repeated passes, since a child can stand before its parent. With pid 10
// and the pid/ppid rows 7/12, 10/1 and 12/10, the first pass adds 12, the second adds 7 and the
// third adds nothing and ends the loop. The given process's own row is listed too.
std::string treeFrom(std::string_view table, pid_t pid) {
  std::vector<ProcessLine> records;
  std::size_t start = 0;
  while (start <= table.size()) {
    std::size_t end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    const auto parts = pieces(table.substr(start, end - start));
    start = end + 1;
    if (parts.size() < 4) continue;
    const auto p = pidOf(parts[0]);
    const auto pp = pidOf(parts[1]);
    if (!p || !pp) continue;
    ProcessLine r{*p, *pp, std::string(parts[2]), {}};
    // A name may have been split at its spaces, so all remaining pieces are joined again.
    for (std::size_t i = 3; i < parts.size(); ++i) {
      if (i > 3) r.name += ' ';
      r.name += parts[i];
    }
    records.push_back(std::move(r));
  }
  std::set<pid_t> wanted{pid};
  for (bool added = true; added;) {
    added = false;
    for (const auto& r : records) {
      if (wanted.contains(r.ppid) && wanted.insert(r.pid).second) added = true;
    }
  }
  std::string out;
  for (const auto& r : records) {
    if (wanted.contains(r.pid)) out += fmt::format("{} {} {} {}\n", r.pid, r.ppid, r.state, lastComponent(r.name));
  }
  return out.empty() ? std::string("(none)\n") : out;
}

std::optional<std::string> processTable() {
  DIR* dir = opendir("/proc");
  if (!dir) return std::nullopt;
  std::vector<pid_t> pids;
  while (const dirent* entry = readdir(dir)) {
    // Entries that aren't numbers, such as self, are skipped; the sign test is needed because
    // pidOf() accepts a plus.
    if (auto p = pidOf(entry->d_name); p && *p > 0 && entry->d_name[0] != '+' && entry->d_name[0] != '-') {
      pids.push_back(*p);
    }
  }
  closedir(dir);
  std::sort(pids.begin(), pids.end());
  std::string out;
  for (pid_t p : pids) {
    // "pid (comm) state ppid …": the name may hold spaces and parentheses, so it ends at the last ')'.
    std::ifstream in(fmt::format("/proc/{}/stat", p));
    std::string stat;
    if (!in || !std::getline(in, stat)) continue;  // the process ended meanwhile
    const auto open = stat.find('(');
    // For 42 (a) b) S 7 this gives the name a) b, with state S and parent 7 after it.
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::string name = stat.substr(open + 1, close - open - 1);
    std::replace(name.begin(), name.end(), '\n', ' ');
    const auto rest = pieces(std::string_view(stat).substr(close + 1));
    if (rest.size() < 2) continue;
    // An empty name becomes a question mark, because treeFrom() drops lines with fewer than four
    // pieces.
    out += fmt::format("{} {} {} {}\n", p, rest[1], rest[0], name.empty() ? std::string("?") : name);
  }
  return out;
}

std::string childProcesses(pid_t pid) {
  const auto table = processTable();
  // Says that /proc couldn't be opened, whereas (none) from treeFrom() means that no row matched.
  if (!table) return "(no listing)\n";
  return treeFrom(*table, pid);
}

std::optional<std::filesystem::path> write(const SessionStore& store, std::string_view sessionID,
                                           std::string_view tool, WallTime now) {
  auto transcript = store.transcriptPath(sessionID);
  if (!transcript) return std::nullopt;
  std::string base = transcript->string();
  // A transcript s.jsonl gives s.stuck-20240102T030405.txt, and a second report in the same second
  // gets -2 before the ending.
  if (base.ends_with(".jsonl")) base.resize(base.size() - 6);
  base += ".stuck-" + stamp(now);
  const std::string content = text(tool, now);
  for (int n = 1; n <= 100; ++n) {
    const std::string path = n == 1 ? base + ".txt" : fmt::format("{}-{}.txt", base, n);
    // O_EXCL refuses an existing file, so an earlier report is never overwritten. Only that
    // refusal moves on to the next number; other errors give up.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    (void)::fchmod(fd, 0600);  // whatever the umask
    const ssize_t written = ::write(fd, content.data(), content.size());
    ::close(fd);
    // A short write counts as failure, so the caller never gets the path of a cut-off report.
    if (written < 0 || static_cast<std::size_t>(written) != content.size()) return std::nullopt;
    return std::filesystem::path(path);
  }
  return std::nullopt;
}

// The clock is captured by reference and must outlive the returned function, which owns the rest.
// The hook runs only after a report was fully written.
std::function<void(const std::string&)> handler(
    SessionStore store, std::string sessionID,
    std::function<void(const std::string& tool, const std::string& reportPath)> hook, Clock& clock) {
  return [store = std::move(store), sessionID = std::move(sessionID), hook = std::move(hook),
          &clock](const std::string& tool) {
    if (auto path = write(store, sessionID, tool, clock.now()); path && hook) {
      hook(tool, path->string());
    }
  };
}

}  // namespace stuck_report

}  // namespace quv
