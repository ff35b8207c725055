/*
 * Samples a process tree through a ProcessProbe, adds up its resident memory and sends SIGKILL
 * once the sum exceeds the limit. The constructor starts a detached thread that shares State with
 * the guard; each tick calls look(), which measures without the lock and takes it only to record
 * the kill. end() clears the watching flag under that lock, so a look that reaches the decision
 * later gives up. The recorded sum is what note() turns into text, and add() attaches that text to
 * the command's output.
 */
#include "engine/proc/memory_guard.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <mutex>
#include <stop_token>
#include <thread>

#include <fmt/format.h>

#include "engine/base/clock.h"
#include "engine/base/files.h"

namespace quv {

namespace {

std::optional<std::string> readSmallFile(const std::string& path) {
  auto data = files::readRegularFile(path, 1u << 20);
  if (!data) return std::nullopt;
  return std::move(*data);
}

// Parses the space-separated ids of one children file. The caller passes the same out for every
// thread of a process, so the cap of 512 holds for the process as a whole. A token that is not a
// whole number, such as the empty one after a trailing space, is skipped.
void appendPids(std::string_view text, pid_t parent, std::vector<pid_t>& out) {
  std::size_t i = 0;
  while (i < text.size() && out.size() < 512) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
    pid_t value = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + j, value);
    if (ec == std::errc{} && end == text.data() + j && value > 0 && value != parent) out.push_back(value);
    i = j + 1;
  }
}

// Parent pid from /proc/<pid>/stat: the field after the command name, which ends at the last ')'.
std::optional<pid_t> parentOf(const std::string& statText) {
  // A command name may itself contain ')'. In "7 (a) b) S 42" the last one is at index 7, and
  // skipping the four characters ") S " puts the parse at index 11, giving 42.
  auto close = statText.rfind(')');
  if (close == std::string::npos || close + 4 > statText.size()) return std::nullopt;
  std::string_view rest(statText.data() + close + 4, statText.size() - close - 4);  // ") S "
  pid_t ppid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), ppid);
  if (ec != std::errc{}) return std::nullopt;
  return ppid;
}

class ProcProbe final : public ProcessProbe {
 public:
  std::vector<pid_t> children(pid_t pid) override {
    std::vector<pid_t> out;
    std::string taskDir = fmt::format("/proc/{}/task", pid);
    DIR* dir = ::opendir(taskDir.c_str());
    if (!dir) return out;
    bool anyChildrenFile = false;
    while (dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      // Linux lists children per thread that created them, so every task directory has to be read.
      auto text = readSmallFile(fmt::format("{}/{}/children", taskDir, entry->d_name));
      if (!text) continue;
      anyChildrenFile = true;
      appendPids(*text, pid, out);
    }
    ::closedir(dir);
    // A children file that was read counts even if it lists nothing, so a childless process does
    // not cost a scan of all of /proc.
    if (!anyChildrenFile) scanForChildren(pid, out);
    return out;
  }

  std::uint64_t residentBytes(pid_t pid) override {
    auto text = readSmallFile(fmt::format("/proc/{}/statm", pid));
    if (!text) return 0;
    std::string_view view(*text);
    // statm gives the total size first and the resident size second, both in pages: "5000 300"
    // with 4096-byte pages yields 300 * 4096 = 1228800 bytes.
    auto space = view.find(' ');
    if (space == std::string_view::npos) return 0;
    view.remove_prefix(space + 1);
    std::uint64_t pages = 0;
    auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), pages);
    if (ec != std::errc{}) return 0;
    static const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages * static_cast<std::uint64_t>(pageSize > 0 ? pageSize : 4096);
  }

  void kill(pid_t target, int signo) override { ::kill(target, signo); }

 private:
  // Kernels without per-task children files: scan every process's parent.
  static void scanForChildren(pid_t pid, std::vector<pid_t>& out) {
    DIR* dir = ::opendir("/proc");
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
      if (out.size() >= 512) break;
      pid_t candidate = 0;
      std::string_view name(entry->d_name);
      auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), candidate);
      if (ec != std::errc{} || end != name.data() + name.size() || candidate <= 0 || candidate == pid) continue;
      auto stat = readSmallFile(fmt::format("/proc/{}/stat", candidate));
      // A process that ended since the directory was read has no readable stat; an unparsable one
      // gives an empty optional, which never equals pid.
      if (stat && parentOf(*stat) == pid) out.push_back(candidate);
    }
    ::closedir(dir);
  }
};

}  // namespace

std::shared_ptr<ProcessProbe> ProcessProbe::system() {
  static const std::shared_ptr<ProcessProbe> probe = std::make_shared<ProcProbe>();
  return probe;
}

std::uint64_t MemoryGuard::defaultLimit() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long pageSize = ::sysconf(_SC_PAGESIZE);
  // A result of 0 makes the constructor start no watch, so an unknown memory size means no limit.
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}

// Everything a look needs, shared by the guard and its timer thread. `lock` guards `watching` and `killedAt`;
// the tree walk and the memory sum take no lock.
struct MemoryGuard::State {
  pid_t pid;
  std::uint64_t limit;
  std::shared_ptr<ProcessProbe> probe;
  std::stop_source stop;
  std::mutex lock;
  bool watching = false;
  std::uint64_t killedAt = 0;

  std::vector<pid_t> tree() const {
    std::vector<pid_t> list{pid};
    // The list is both result and queue: children are appended while earlier entries are expanded,
    // so the walk is breadth first from the root. The cap also ends a walk in which ids keep
    // turning up again.
    for (std::size_t i = 0; i < list.size() && list.size() < maxTreeSize; ++i) {
      for (pid_t child : probe->children(list[i])) {
        if (list.size() >= maxTreeSize) break;
        list.push_back(child);
      }
    }
    return list;
  }

  void look() {
    // look() can be called directly on a guard that never started watching; with pid 0 or below,
    // -pid would not name the command's group.
    if (pid <= 0 || limit == 0) return;
    const auto list = tree();
    std::uint64_t sum = 0;
    for (pid_t each : list) sum += probe->residentBytes(each);
    if (sum <= limit) return;
    {
      std::lock_guard guard(lock);
      // Decided under the lock, so of two looks that both measure too much only the first kills,
      // and one arriving here after end() kills nothing.
      if (killedAt != 0 || !watching) return;
      killedAt = sum;
      watching = false;
    }
    stop.request_stop();
    // The negative target reaches the group led by pid, including members started since the walk;
    // the loop then reaches listed descendants that moved to other groups.
    probe->kill(-pid, SIGKILL);
    for (pid_t each : list) probe->kill(each, SIGKILL);
  }
};

MemoryGuard::MemoryGuard(pid_t pid, std::uint64_t limit, std::chrono::nanoseconds every,
                         std::shared_ptr<ProcessProbe> probe)
    : state_(std::make_shared<State>(pid, limit, std::move(probe))) {
  if (pid <= 0 || limit == 0) return;
  // Must be set before the thread starts, because look() drops its kill while this is false.
  state_->watching = true;
  // Detached: ending the guard must never wait for a look that is walking a large tree.
  std::thread([state = state_, every, token = state_->stop.get_token()] {
    while (quv::sleepFor(every, token)) state->look();
  }).detach();
}

MemoryGuard::~MemoryGuard() { end(); }

void MemoryGuard::end() {
  {
    std::lock_guard guard(state_->lock);
    state_->watching = false;
  }
  state_->stop.request_stop();
}

bool MemoryGuard::killed() const {
  std::lock_guard guard(state_->lock);
  return state_->killedAt != 0;
}

std::optional<std::string> MemoryGuard::note() const {
  std::uint64_t used = 0;
  {
    std::lock_guard guard(state_->lock);
    used = state_->killedAt;
  }
  // Zero can stand for "no kill" because a recorded sum is always above a non-zero limit.
  if (used == 0) return std::nullopt;
  return noteText(used, state_->limit);
}

std::vector<pid_t> MemoryGuard::tree() const { return state_->tree(); }

void MemoryGuard::look() { state_->look(); }

// 1073741823 bytes, one short of 1 GiB, gives "1023 MB"; 1610612736 bytes gives "1.5 GB".
std::string MemoryGuard::sizeText(std::uint64_t bytes) {
  constexpr std::uint64_t gib = std::uint64_t{1} << 30;
  if (bytes < gib) return fmt::format("{} MB", bytes >> 20);
  return fmt::format("{:.1f} GB", static_cast<double>(bytes) / static_cast<double>(gib));
}

// The machine's size is shown as twice the limit, which fits a limit from defaultLimit(): 8 GiB
// reads as "16.0 GB".
std::string MemoryGuard::noteText(std::uint64_t used, std::uint64_t limit) {
  return "[killed by quv: the command used " + sizeText(used) + " of memory, over half of this machine's (" +
         sizeText(limit * 2) +
         ") \u2014 it would have run the machine out of memory. Search smaller files or narrower patterns (a "
         "long-line file with a {0,N} pattern makes grep grow without end); do not grep session files under "
         "~/.quv/projects]";
}

std::string MemoryGuard::add(const std::optional<std::string>& note, std::string output) {
  if (!note) return output;
  // A line feed after a carriage return is part of one character and stays: "ok\n\n" is trimmed to
  // "ok", but "ok\r\n\n" only to "ok\r\n". attachNotice relies on the same rule through
  // trailingLineFeeds.
  while (!output.empty() && output.back() == '\n' &&
         !(output.size() >= 2 && output[output.size() - 2] == '\r')) {
    output.pop_back();
  }
  if (output.empty()) return *note;
  output += '\n';
  output += *note;
  return output;
}

}  // namespace quv
