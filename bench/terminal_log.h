// The coloured log the terminal benchmarks push through the terminal (50 MB by default; QUV_TERMINAL_BENCH_MB
// changes it), written once to a temporary file, and the references run beside ours: libvterm's own screen fed
// piece by piece (alone on the bytes as the pty delivers them, or from a pty), and `cat > /dev/null` of the file.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/terminal/pty_process.h"

namespace quv::bench::terminal_log {

inline std::size_t logBytes() {
  const char* mb = std::getenv("QUV_TERMINAL_BENCH_MB");
  return static_cast<std::size_t>(mb ? std::max(1, std::atoi(mb)) : 50) << 20;
}

// The log with "\n" ends (the file) and with "\r\n" (what the pty hands on).
struct Log {
  std::filesystem::path file;
  std::string asDelivered;
};

inline const Log& theLog() {
  static const Log log = [] {
    Log out;
    std::string text;
    const char* levels[] = {"\x1b[32mINFO\x1b[0m", "\x1b[33mWARN\x1b[0m", "\x1b[1;31mERROR\x1b[0m",
                            "\x1b[38;5;244mDEBUG\x1b[0m", "\x1b[38;2;120;160;255mTRACE\x1b[0m"};
    for (std::size_t i = 0; text.size() < logBytes(); ++i) {
      text += "\x1b[2m2026-12-17T02:" + std::to_string(10 + i % 50) + ":00Z\x1b[0m " + levels[i % 5] +
              " worker " + std::to_string(i % 16) + " handled request " + std::to_string(i) +
              (i % 7 == 0 ? " \xec\x9a\x94\xec\xb2\xad \xec\xb2\x98\xeb\xa6\xac" : "") + " in " +
              std::to_string(i % 97) + " ms\n";
    }
    out.file = std::filesystem::temp_directory_path() / ("quv-terminal-bench-" + std::to_string(::getpid()));
    std::ofstream(out.file, std::ios::binary) << text;
    out.asDelivered.reserve(text.size() + text.size() / 40);
    for (char c : text) {
      if (c == '\n') out.asDelivered.push_back('\r');
      out.asDelivered.push_back(c);
    }
    return out;
  }();
  return log;
}

constexpr std::size_t piece = app::PtyProcess::readPiece;

// libvterm's own screen of `rows` x `columns`, kept up to date piece by piece: each piece written, then its
// damage flushed, as a terminal built on libvterm does after each read.
class LibvtermScreen {
 public:
  LibvtermScreen(int rows, int columns, const VTermScreenCallbacks* callbacks = nullptr)
      : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    if (callbacks) vterm_screen_set_callbacks(screen_, callbacks, nullptr);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~LibvtermScreen() { vterm_free(vt_); }
  LibvtermScreen(const LibvtermScreen&) = delete;
  LibvtermScreen& operator=(const LibvtermScreen&) = delete;

  void feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// `bytes` fed to `screen` in pieces of `piece`.
template <typename Screen>
void feedInPieces(Screen& screen, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    screen.feed(std::string_view(bytes).substr(at, std::min(piece, bytes.size() - at)));
}

inline void libvtermAlone(const std::string& bytes, int rows = 24, int columns = 80) {
  LibvtermScreen screen(rows, columns);
  feedInPieces(screen, bytes);
}

// `cat` of the file into /dev/null, started without a shell so that no character of the path is read as one.
inline void catToNull() {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string path = theLog().file.string();
  char program[] = "/bin/cat";
  char* argv[] = {program, path.data(), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (failed != 0) std::abort();
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

// Every pty run must hand on the whole log as the terminal turns it: anything else measures something else.
inline void checkDelivered(std::size_t total) {
  if (total != theLog().asDelivered.size()) std::abort();
}

inline double mbPerSecond(double seconds) {
  return static_cast<double>(theLog().asDelivered.size()) / (1 << 20) / seconds;
}

}  // namespace quv::bench::terminal_log
